/*
 * Turns text into category scores in three steps. text_for_model trims and shortens a document
 * before it is embedded; category_prototypes runs the example sentences of the table through the
 * same kind of Embedder and condenses them into one direction per category; score_categories
 * compares a document's vector with those directions by cosine. The prototypes have to be built
 * before scoring, and by the model that embeds the documents, since vectors of different models
 * are not comparable. The functions share nothing but the constant table, whose order decides
 * ties.
 */
#include "analysis/categories.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace vemra::analysis {

// Two English sentences, one French and one German per category, quoted exactly.
const std::array<Category, 9> kCategories = {{
    {"invoice",
     "Invoice",
     {"Invoice number, invoice date, amount due and payment terms for goods or services supplied.",
      "Please pay this invoice within 30 days. Total due, VAT, bank details for payment.",
      "Facture: numéro de facture, montant à payer, TVA, date d'échéance.",
      "Rechnung: Rechnungsnummer, Betrag, Mehrwertsteuer, zahlbar innerhalb von 14 Tagen."}},
    {"receipt",
     "Receipt",
     {"Receipt for your purchase. Thank you for shopping with us. Items, subtotal, tax, total paid "
      "by card or cash.",
      "Payment received. Receipt number, date of purchase, amount paid, payment method.",
      "Reçu de paiement: merci de votre achat, total payé par carte.",
      "Quittung und Kassenbon: vielen Dank für Ihren Einkauf, Summe bezahlt."}},
    {"letter",
     "Letter",
     {"Dear Sir or Madam, I am writing to you about the matter below. Yours sincerely.",
      "Dear Mr Smith, thank you for your letter. I look forward to hearing from you. Kind regards.",
      "Madame, Monsieur, je vous écris au sujet de. Veuillez agréer mes salutations distinguées.",
      "Sehr geehrte Damen und Herren, ich schreibe Ihnen wegen. Mit freundlichen Grüßen."}},
    {"contract",
     "Contract",
     {"This agreement is made between the parties. The terms and conditions, obligations, term and "
      "termination of this contract.",
      "The parties agree as follows. Governing law, liability, signatures of both parties and date "
      "of signing.",
      "Contrat entre les parties: conditions générales, durée, résiliation, signatures.",
      "Vertrag zwischen den Parteien: Vertragsbedingungen, Laufzeit, Kündigung, Unterschriften."}},
    {"tax",
     "Tax",
     {"Tax return and tax assessment for the tax year. Income, deductions, taxable amount, tax "
      "payable to the revenue authority.",
      "Self assessment, income tax, capital gains, tax code and tax refund.",
      "Déclaration de revenus et avis d'imposition: impôt sur le revenu, montant imposable.",
      "Steuererklärung und Steuerbescheid: Einkommensteuer, zu versteuerndes Einkommen."}},
    {"medical",
     "Medical",
     {"Medical report from the hospital or doctor: patient, diagnosis, treatment, prescription and "
      "test results.",
      "Appointment with the clinic, referral letter, blood test results, medication and dosage.",
      "Rapport médical: patient, diagnostic, ordonnance, résultats d'analyses.",
      "Arztbrief und Befund: Patient, Diagnose, Behandlung, Rezept, Laborwerte."}},
    {"insurance",
     "Insurance",
     {"Insurance policy schedule: policy number, cover, excess, premium, renewal date and claims.",
      "Your home, car or travel insurance certificate. Sum insured, insured person, insurer, how "
      "to make a claim.",
      "Police d'assurance: numéro de contrat, garanties, franchise, prime annuelle.",
      "Versicherungspolice: Versicherungsnummer, Deckung, Selbstbeteiligung, Prämie."}},
    {"manual",
     "Manual",
     {"User manual and instructions. Safety information, installation, operation, troubleshooting "
      "and specifications of the product.",
      "Installation guide: how to set up the device, step by step, warnings, maintenance and "
      "warranty.",
      "Manuel d'utilisation: instructions d'installation, consignes de sécurité, dépannage.",
      "Bedienungsanleitung: Sicherheitshinweise, Installation, Bedienung, Fehlerbehebung."}},
    {"cv",
     "CV",
     {"Curriculum vitae: personal profile, work experience, education, skills, languages and "
      "references.",
      "Résumé of a job applicant: employment history, qualifications, key skills, interests.",
      "Curriculum vitae: expérience professionnelle, formation, compétences, langues.",
      "Lebenslauf: Berufserfahrung, Ausbildung, Kenntnisse, Sprachen."}},
}};

namespace {

// The alphabetic property alone would miss digits, so the general category adds the number types:
// "7" and "½" pass here, while "-" and "€" fail both tests.
bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
    return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

} // namespace

// One pass both looks for a letter or digit and finds the byte offset of the cut, so the result
// always ends between two characters and its bytes are otherwise unchanged.
std::optional<std::string> text_for_model(std::string_view text) {
  const std::string_view trimmed = vemra::trim_white_space(text);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(trimmed.data());
  // U8_NEXT works with 32-bit signed offsets, hence the clamp. It cannot affect the cut, because
  // 2000 characters take at most 8000 bytes.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(trimmed.size(), INT32_MAX));
  bool meaningful = false;
  // Stays at the full size when the loop ends before the limit, so a text of exactly 2000
  // characters is returned whole.
  std::size_t cut = trimmed.size();
  std::size_t chars = 0;
  for (std::int32_t at = 0; at < length;) {
    // Here `at` is the offset of character 2001: after 2000 two-byte letters the cut is 4000.
    // Without a letter or digit so far the scan goes on, and as `chars` then moves past the limit
    // the cut is not set again. Such a text still yields its first 2000 characters if a letter
    // turns up later.
    if (chars == kMaxModelChars) {
      cut = static_cast<std::size_t>(at);
      if (meaningful)
        break;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    ++chars;
    // U8_NEXT gives a negative value for ill-formed bytes. They count towards the limit but must
    // not reach the property lookup.
    if (!meaningful && c >= 0 && is_letter_or_digit(c))
      meaningful = true;
  }
  if (!meaningful)
    return std::nullopt;
  return std::string(trimmed.substr(0, cut));
}

// The examples of a category are added up and the sum is scaled to unit length, which points the
// same way as their mean. With nine categories of four examples this costs 36 embeddings, and an
// error in one of them discards the prototypes built so far.
vemra::expected<std::vector<Prototype>, std::string> category_prototypes(Embedder& embedder) {
  std::vector<Prototype> prototypes;
  for (const Category& category : kCategories) {
    std::vector<float> sum;
    bool first = true;
    for (std::string_view example : category.examples) {
      auto vector = embedder.embed(example);
      if (!vector)
        return vemra::unexpected(vector.error());
      // The first example fixes the length of the sum; the minimum below keeps a later vector of
      // another length from being read or written past its end.
      if (first) {
        sum.assign(vector->size(), 0.0f);
        first = false;
      }
      const std::size_t n = std::min(sum.size(), vector->size());
      for (std::size_t i = 0; i < n; ++i)
        sum[i] += (*vector)[i];
    }
    float squares = 0.0f;
    for (float v : sum)
      squares += v * v;
    // A zero sum is left as it is, since dividing by its length would fill it with NaN.
    // score_categories passes over such a prototype.
    if (squares > 0.0f) {
      const float length = std::sqrt(squares);
      for (float& v : sum)
        v /= length;
    }
    // The key is a view of a string literal in the table, so it stays valid however long the
    // prototype is kept.
    prototypes.push_back(Prototype{std::move(sum), category.key});
  }
  return prototypes;
}

// Computes the cosine of the document with each prototype, then sorts and trims the rows. For
// example, (3, 4) against (1, 0) gives d = 3, p = 1 and q = 25, so the score is 3 / (1 * 5) = 0.6,
// which is kept.
std::vector<CategoryScore> score_categories(std::span<const float> vector,
                                            std::span<const Prototype> prototypes) {
  std::vector<CategoryScore> kept;
  for (const Prototype& prototype : prototypes) {
    const std::size_t n = std::min(vector.size(), prototype.vector.size());
    if (n == 0)
      continue;
    // Both squared lengths are summed over the same n elements as the product, so the score stays
    // a true cosine for inputs that are not of unit length.
    float d = 0.0f;
    float p = 0.0f;
    float q = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      d += vector[i] * prototype.vector[i];
      p += prototype.vector[i] * prototype.vector[i];
      q += vector[i] * vector[i];
    }
    // A zero vector has no direction, and the division below would be 0 / 0.
    if (p == 0.0f || q == 0.0f)
      continue;
    const float score = d / (std::sqrt(p) * std::sqrt(q));
    if (score >= kMinScore) // false for NaN
      kept.push_back(CategoryScore{std::string(prototype.key), score});
  }
  // Insertion sort, highest first; equal scores keep table order.
  for (std::size_t i = 1; i < kept.size(); ++i) {
    // Scores 0.5, 0.7, 0.6 become 0.7, 0.5, 0.6 after the first round and 0.7, 0.6, 0.5 after the
    // second.
    for (std::size_t j = i; j > 0 && kept[j - 1].score < kept[j].score; --j)
      std::swap(kept[j - 1], kept[j]);
  }
  if (!kept.empty()) {
    // With a best score of 0.70 the threshold is about 0.55, so 0.60 stays and 0.50 goes. The rows
    // must be sorted by now: the first one below the threshold marks the start of the tail that is
    // erased.
    const float threshold = kept.front().score + (-kBestMargin);
    auto below = std::find_if(kept.begin(), kept.end(),
                              [threshold](const CategoryScore& s) { return s.score < threshold; });
    kept.erase(below, kept.end());
  }
  return kept;
}

// The comparison is exact, case included: "cv" gives "CV", but "CV" gives none.
std::optional<std::string_view> category_label(std::string_view key) {
  for (const Category& category : kCategories) {
    if (category.key == key)
      return category.label;
  }
  return std::nullopt;
}

} // namespace vemra::analysis
