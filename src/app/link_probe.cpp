// A program linked with exactly the libraries of the application and nothing of its own: the
// front-end build reads its shared libraries to list the Debian packages the application ships.
int main() {
  return 0;
}
