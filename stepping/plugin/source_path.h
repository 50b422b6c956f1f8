// What both passes ask of a function's debug information: the path of the
// file it was written in.
#pragma once

#include <llvm/ADT/SmallString.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/Support/Path.h>

#include <string>

// A file's path as the compiler was given it, made absolute by its directory.
inline std::string PathOf(const llvm::DIFile* file) {
  if (file == nullptr) return {};
  if (llvm::sys::path::is_absolute(file->getFilename())) return file->getFilename().str();
  llvm::SmallString<128> path(file->getDirectory());
  llvm::sys::path::append(path, file->getFilename());
  return std::string(path);
}
