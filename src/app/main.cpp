// The program entry: it calls `run` with the WebKitGTK shell and nothing else. No command line is
// read.
#include "app/run.h"
#include "shell/webkit_shell.h"

int main() {
  vemra::shell::WebKitShell shell;
  return vemra::app::run(shell);
}
