// A std program that starts a thread, which the page cannot run: it writes a
// line first, and never gets past the thread's start.
#include <iostream>
#include <thread>

int main() {
  std::cout << "before the thread" << std::endl;
  std::thread worker([] { std::cout << "in the thread\n"; });
  worker.join();
  std::cout << "after the thread\n";
  return 0;
}
