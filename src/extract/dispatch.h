// The readers behind the formats that sniffing tells apart: one function per branch, each given
// the whole file. A reader built later plugs in by making its branch call it.
#pragma once

#include "extract/doc_text.h"
#include "extract/sniff.h"

namespace vemra::extract {

// Runs the branch of `format`; the formats without a reader give their error.
ReadResult read_as(Format format, FileBytes content);

// The branches.
ReadResult word2_branch(FileBytes content);         // Word for Windows 2
ReadResult compound_file_branch(FileBytes content); // Word, PowerPoint and Excel 97-2003
ReadResult zip_document_branch(FileBytes content);  // Office Open XML and OpenDocument
ReadResult rtf_branch(FileBytes content);           // RTF
ReadResult pdf_branch(FileBytes content);           // PDF
ReadResult plain_text_branch(FileBytes content);    // plain text and Markdown

} // namespace vemra::extract
