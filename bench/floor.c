/* The floor: the least a program can do for the same input and output,
   40 bytes written in one go and one line read and discarded. */
#include <unistd.h>

static const char lines[] = "a: 45, b^: 45\r\na: 90, b^: 90\r\nb^: 1234\r\n";

int main(void) {
  char buffer[128];
  ssize_t count;
  int in_line = 1;
  if (write(1, lines, sizeof lines - 1) != (ssize_t)(sizeof lines - 1)) return 1;
  while (in_line && (count = read(0, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      if (buffer[i] == '\n') in_line = 0;
    }
  }
  return 0;
}
