// The share of a total among `parts`, in a file of its own.
int Share(int total, int parts) {
  int each = total / parts;
  return each;
}
