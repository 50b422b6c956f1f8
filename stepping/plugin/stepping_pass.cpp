// The stepping build's pass: in each function of the program's own files
// (the compile unit's file and the headers beside it) it adds calls that
// tell the page where the program is (a stop before each source line, and
// once on each pass of a loop), which function it entered, what it returned
// and that it left, each variable's address and type as the debug
// information describes them (a member function's `this` too), the name of
// each function it calls, and each access through a pointer, for the page to check.
// The hooks are implemented by stepping/web/stepping.js.
#include <llvm/ADT/STLExtras.h>
#include <llvm/ADT/SetVector.h>
#include <llvm/ADT/SmallString.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/Demangle/Demangle.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DebugInfo.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Operator.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Passes/PassPlugin.h>
#include <llvm/Support/JSON.h>
#include <llvm/Support/Path.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Transforms/Utils/BasicBlockUtils.h>

#include "source_path.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace llvm;

namespace {

// A scope's name with its enclosing namespaces and classes, inline
// namespaces (libc++'s std::__2) left out as the source leaves them out.
std::string Scoped(const DIScope* scope, StringRef name) {
  std::string prefix;
  for (; scope != nullptr && !isa<DIFile>(scope) && !isa<DICompileUnit>(scope); scope = scope->getScope()) {
    if (const auto* space = dyn_cast<DINamespace>(scope); space != nullptr && space->getExportSymbols()) continue;
    if (scope->getName().empty()) continue;
    prefix.insert(0, "::");
    prefix.insert(0, scope->getName().str());
  }
  return prefix + name.str();
}

bool IsQualifier(unsigned tag) {
  return tag == dwarf::DW_TAG_const_type || tag == dwarf::DW_TAG_volatile_type || tag == dwarf::DW_TAG_restrict_type ||
         tag == dwarf::DW_TAG_atomic_type;
}

bool IsPointer(unsigned tag) {
  return tag == dwarf::DW_TAG_pointer_type || tag == dwarf::DW_TAG_reference_type ||
         tag == dwarf::DW_TAG_rvalue_reference_type;
}

// An array dimension's count of elements: its count, which clang gives, else
// its bounds' span; -1 where it has neither (`int[]`).
std::int64_t CountOf(const DINode* dimension) {
  const auto* range = dyn_cast<DISubrange>(dimension);
  if (range == nullptr) return -1;
  if (const auto* count = range->getCount().dyn_cast<ConstantInt*>()) return count->getSExtValue();
  const auto* upper = range->getUpperBound().dyn_cast<ConstantInt*>();
  if (upper == nullptr) return -1;
  const auto* lower = range->getLowerBound().dyn_cast<ConstantInt*>();
  return upper->getSExtValue() - (lower != nullptr ? lower->getSExtValue() : 0) + 1;
}

// The type as the debug information spells it: the outermost name.
std::string NameOf(const DIType* type) {
  if (type == nullptr) return "void";
  if (const auto* derived = dyn_cast<DIDerivedType>(type)) {
    const unsigned tag = derived->getTag();
    const DIType* base = derived->getBaseType();
    if (tag == dwarf::DW_TAG_typedef) return Scoped(derived->getScope(), derived->getName());
    if (tag == dwarf::DW_TAG_const_type) return "const " + NameOf(base);
    if (tag == dwarf::DW_TAG_volatile_type) return "volatile " + NameOf(base);
    if (IsQualifier(tag)) return NameOf(base);
    if (tag == dwarf::DW_TAG_pointer_type) return NameOf(base) + "*";
    if (tag == dwarf::DW_TAG_reference_type) return NameOf(base) + "&";
    if (tag == dwarf::DW_TAG_rvalue_reference_type) return NameOf(base) + "&&";
    return derived->getName().empty() ? NameOf(base) : derived->getName().str();
  }
  if (const auto* composite = dyn_cast<DICompositeType>(type)) {
    if (composite->getTag() == dwarf::DW_TAG_array_type) {
      std::string dimensions;
      for (const DINode* dimension : composite->getElements()) {
        const std::int64_t count = CountOf(dimension);
        dimensions += "[" + (count >= 0 ? std::to_string(count) : std::string()) + "]";
      }
      return NameOf(composite->getBaseType()) + dimensions;
    }
    return Scoped(composite->getScope(), composite->getName().empty() ? "(anonymous)" : composite->getName());
  }
  if (isa<DISubroutineType>(type)) return "function";
  return type->getName().str();
}

// Through typedefs and qualifiers to the type that says what the bytes are.
const DIType* Unqualified(const DIType* type) {
  while (const auto* derived = dyn_cast_or_null<DIDerivedType>(type)) {
    if (derived->getTag() != dwarf::DW_TAG_typedef && !IsQualifier(derived->getTag())) break;
    type = derived->getBaseType();
  }
  return type;
}

// The module's types as one JSON array, each entry { kind, name, size } and,
// as the kind has them, signed, to (a pointer's or reference's target), of
// and count (an array's element and number of them), members ({ name, offset
// in bytes, type, and `base` for a base class's part, `artificial` for what
// the compiler adds, such as a vtable pointer), arguments (a template's type
// arguments, for the page's formatters of library types: a list's element
// type); `to`, `of`, a member's `type` and the arguments are indices into the
// array, so that a type that reaches itself through a pointer (a list's
// node) is told whole, once. The page (stepping/web/stepping.js) makes the
// indices into the objects they name.
class TypeTable {
 public:
  explicit TypeTable(unsigned pointerBytes) : pointerBytes_(pointerBytes) {}

  // The index of the type's entry, written the first time it is asked for.
  std::int64_t Id(const DIType* type) { return Entry(NameOf(type), Unqualified(type), 0); }

  std::string Json() const {
    std::string text;
    raw_string_ostream stream(text);
    stream << json::Value(json::Array(entries_));
    return stream.str();
  }

 private:
  // An entry for the bytes `inner` describes, named `name`; for an array,
  // from its dimension `dimension` on.
  std::int64_t Entry(const std::string& name, const DIType* inner, unsigned dimension) {
    const auto key = std::make_tuple(name, inner, dimension);
    if (const auto found = ids_.find(key); found != ids_.end()) return found->second;
    const auto id = static_cast<std::int64_t>(entries_.size());
    ids_.emplace(key, id);
    entries_.emplace_back(nullptr);
    json::Object entry = Describe(name, inner, dimension);
    entries_[id] = std::move(entry);
    return id;
  }

  static json::Object Described(StringRef kind, StringRef name, std::uint64_t size) {
    return json::Object{{"kind", kind}, {"name", name.str()}, {"size", static_cast<std::int64_t>(size)}};
  }

  json::Object Describe(const std::string& name, const DIType* inner, unsigned dimension) {
    const std::uint64_t size = SizeOf(inner);
    if (inner == nullptr) return Described("void", name, size);
    if (const auto* basic = dyn_cast<DIBasicType>(inner)) {
      auto withSign = [&](StringRef kind, bool isSigned) {
        json::Object entry = Described(kind, name, size);
        entry["signed"] = isSigned;
        return entry;
      };
      switch (basic->getEncoding()) {
        case dwarf::DW_ATE_signed: return withSign("int", true);
        case dwarf::DW_ATE_unsigned: return withSign("int", false);
        case dwarf::DW_ATE_signed_char: return withSign("char", true);
        case dwarf::DW_ATE_unsigned_char:
        case dwarf::DW_ATE_UTF: return withSign("char", false);
        case dwarf::DW_ATE_boolean: return Described("bool", name, size);
        case dwarf::DW_ATE_float: return Described("float", name, size);
        default: return Described("opaque", name, size);
      }
    }
    if (const auto* derived = dyn_cast<DIDerivedType>(inner);
        derived != nullptr && IsPointer(derived->getTag()) &&
        !isa_and_nonnull<DISubroutineType>(Unqualified(derived->getBaseType()))) {
      json::Object entry =
          Described(derived->getTag() == dwarf::DW_TAG_pointer_type ? "pointer" : "reference", name, size);
      entry["to"] = Id(derived->getBaseType());
      return entry;
    }
    if (const auto* composite = dyn_cast<DICompositeType>(inner)) return Composite(composite, name, size, dimension);
    return Described("opaque", name, size);
  }

  std::uint64_t SizeOf(const DIType* type) const {
    if (type == nullptr) return 0;
    if (const auto* derived = dyn_cast<DIDerivedType>(type);
        derived != nullptr && IsPointer(derived->getTag()) && derived->getSizeInBits() == 0) {
      return pointerBytes_;
    }
    return type->getSizeInBits() / 8;
  }

  json::Object Composite(const DICompositeType* composite, const std::string& name, std::uint64_t size,
                         unsigned dimension) {
    const unsigned tag = composite->getTag();
    if (tag == dwarf::DW_TAG_array_type) return ArrayEntry(composite, dimension);
    if (composite->isForwardDecl()) return Described("opaque", name, size);
    if (tag == dwarf::DW_TAG_enumeration_type) {
      const auto* base = dyn_cast_or_null<DIBasicType>(Unqualified(composite->getBaseType()));
      json::Object entry = Described("enum", name, size);
      entry["signed"] = base != nullptr && (base->getEncoding() == dwarf::DW_ATE_signed ||
                                            base->getEncoding() == dwarf::DW_ATE_signed_char);
      return entry;
    }
    if (tag != dwarf::DW_TAG_structure_type && tag != dwarf::DW_TAG_class_type && tag != dwarf::DW_TAG_union_type) {
      return Described("opaque", name, size);
    }
    json::Array members;
    for (const DINode* element : composite->getElements()) {
      const auto* member = dyn_cast<DIDerivedType>(element);
      if (member == nullptr || member->isStaticMember()) continue;
      std::string memberName;
      if (member->getTag() == dwarf::DW_TAG_inheritance) {
        memberName = NameOf(member->getBaseType());
      } else if (member->getTag() == dwarf::DW_TAG_member) {
        memberName = member->getName().str();
      } else {
        continue;
      }
      json::Object told{{"name", memberName},
                        {"offset", static_cast<std::int64_t>(member->getOffsetInBits() / 8)},
                        {"type", Id(member->getBaseType())}};
      // A base class's part, named after the base; the compiler's own members (a vtable pointer) marked.
      if (member->getTag() == dwarf::DW_TAG_inheritance) told["base"] = true;
      if (member->isArtificial()) told["artificial"] = true;
      members.push_back(std::move(told));
    }
    json::Object entry = Described("struct", name, size);
    entry["members"] = std::move(members);
    json::Array arguments;
    for (const DINode* parameter : composite->getTemplateParams()) {
      if (const auto* typed = dyn_cast<DITemplateTypeParameter>(parameter)) arguments.push_back(Id(typed->getType()));
    }
    if (!arguments.empty()) entry["arguments"] = std::move(arguments);
    return entry;
  }

  // An array from its dimension `dimension` on: an array of the rest.
  json::Object ArrayEntry(const DICompositeType* array, unsigned dimension) {
    const auto dimensions = array->getElements();
    std::string name = NameOf(array->getBaseType());
    std::uint64_t bytes = SizeOf(Unqualified(array->getBaseType()));
    for (unsigned rest = dimension; rest < dimensions.size(); ++rest) {
      const std::int64_t count = CountOf(dimensions[rest]);
      name += "[" + (count >= 0 ? std::to_string(count) : std::string()) + "]";
      bytes *= count > 0 ? count : 0;
    }
    json::Object entry = Described("array", name, bytes);
    if (dimension + 1 < dimensions.size()) {
      std::string rest = NameOf(array->getBaseType());
      for (unsigned each = dimension + 1; each < dimensions.size(); ++each) {
        const std::int64_t count = CountOf(dimensions[each]);
        rest += "[" + (count >= 0 ? std::to_string(count) : std::string()) + "]";
      }
      entry["of"] = Entry(rest, array, dimension + 1);
    } else {
      entry["of"] = Id(array->getBaseType());
    }
    entry["count"] = std::max<std::int64_t>(CountOf(dimensions[dimension]), 0);
    return entry;
  }

  unsigned pointerBytes_;
  std::map<std::tuple<std::string, const DIType*, unsigned>, std::int64_t> ids_;
  std::vector<json::Value> entries_;
};

// The callee's base name as the source calls it: "Release", "Create", "operator()".
std::string BaseName(StringRef mangled) {
  std::string text = mangled.str();  // the demangler keeps pointers into it
  ItaniumPartialDemangler demangler;
  if (demangler.partialDemangle(text.c_str())) return text;
  std::size_t size = 0;
  char* base = demangler.getFunctionBaseName(nullptr, &size);
  if (base == nullptr) return text;
  std::string name(base);
  std::free(base);
  return name;
}

// The scope a location or variable is in: its function or a lexical block
// (a `{ }`, a `for`'s own), file changes inside a block left out.
const DILocalScope* ScopeOf(const DIScope* scope) {
  const auto* local = dyn_cast_or_null<DILocalScope>(scope);
  return local != nullptr ? local->getNonLexicalBlockFileScope() : nullptr;
}

// The module's scopes, numbered, each with the number of the scope it is in
// (-1 for a function's own), so that the page knows which variables a stop
// in a scope can see: those of the scope and of the scopes around it.
class ScopeTable {
 public:
  std::int32_t Id(const DIScope* scope) {
    const DILocalScope* local = ScopeOf(scope);
    if (local == nullptr) return -1;
    if (const auto found = ids_.find(local); found != ids_.end()) return found->second;
    const std::int32_t parent = isa<DISubprogram>(local) ? -1 : Id(local->getScope());
    const auto id = static_cast<std::int32_t>(parents_.size());
    ids_.emplace(local, id);
    parents_.push_back(parent);
    files_.push_back(FileId(FileNameOf(local)));
    return id;
  }

  // A file of the program by its name, numbered in the order first met.
  std::int32_t FileId(const std::string& name) {
    const auto found = std::find(fileNames_.begin(), fileNames_.end(), name);
    if (found != fileNames_.end()) return static_cast<std::int32_t>(found - fileNames_.begin());
    fileNames_.push_back(name);
    return static_cast<std::int32_t>(fileNames_.size() - 1);
  }

  static std::string FileNameOf(const DIScope* scope) { return sys::path::filename(PathOf(scope->getFile())).str(); }

  const std::vector<std::int32_t>& Parents() const { return parents_; }
  const std::vector<std::int32_t>& Files() const { return files_; }
  const std::vector<std::string>& FileNames() const { return fileNames_; }

 private:
  std::map<const DILocalScope*, std::int32_t> ids_;
  std::vector<std::int32_t> parents_;
  std::vector<std::int32_t> files_;
  std::vector<std::string> fileNames_;
};

class Stepper {
 public:
  explicit Stepper(Module& module)
      : module_(module), context_(module.getContext()), types_(module.getDataLayout().getPointerSize()) {
    Type* voidType = Type::getVoidTy(context_);
    Type* text = Type::getInt8PtrTy(context_);
    Type* number = Type::getInt32Ty(context_);
    literalType_ = StructType::get(context_, {text, number});
    // Told at each function's entry, the same for all: the type table's
    // JSON, the lines with a stop, the scopes' parents, the string literals,
    // and the files' JSON (each file's name and lines with a stop, each scope's file).
    factsType_ = StructType::get(context_, {text, number->getPointerTo(), number, number->getPointerTo(), number,
                                            literalType_->getPointerTo(), number, text});
    facts_ = new GlobalVariable(module, factsType_, true, GlobalValue::PrivateLinkage, nullptr, "stepping.facts");
    line_ = module.getOrInsertFunction("stepping_line", voidType, number, number);
    enter_ = module.getOrInsertFunction("stepping_enter", voidType, text, text, factsType_->getPointerTo());
    leave_ = module.getOrInsertFunction("stepping_leave", voidType);
    variable_ = module.getOrInsertFunction("stepping_variable", voidType, text, text);
    call_ = module.getOrInsertFunction("stepping_call", voidType, text, number, number);
    return_ = module.getOrInsertFunction("stepping_return", voidType, text, number);
  }

  bool IsHook(const Function* function) const {
    for (FunctionCallee hook : {line_, enter_, leave_, variable_, call_, return_}) {
      if (hook.getCallee() == function) return true;
    }
    return false;
  }

  // The folder of the program's own files: that of the compile unit's main
  // file. Its functions there and in its headers beside it are stepped.
  static std::string FolderOf(const DISubprogram* subprogram) {
    return std::string(sys::path::parent_path(PathOf(subprogram->getUnit()->getFile())));
  }

  static bool InFolder(const DIFile* file, const std::string& folder) {
    return file != nullptr && sys::path::parent_path(PathOf(file)) == folder;
  }

  // Whether the function is the program's own, written in one of its files.
  static bool Owned(const DISubprogram* subprogram) {
    if (subprogram == nullptr || subprogram->isArtificial() || subprogram->getUnit() == nullptr) return false;
    return InFolder(subprogram->getFile(), FolderOf(subprogram));
  }

  // A stop: its instruction, its line, the scope it is in.
  struct Stop {
    Instruction* instruction;
    unsigned line;
    const DIScope* scope;
  };
  using Stops = std::vector<Stop>;

  // The outermost location an instruction was written at, when it is in one
  // of the program's files.
  static const DILocation* LocationOf(const Instruction* instruction, const std::string& folder) {
    const DILocation* location = instruction->getDebugLoc().get();
    if (location == nullptr) return nullptr;
    while (location->getInlinedAt() != nullptr) location = location->getInlinedAt();
    return InFolder(location->getFile(), folder) ? location : nullptr;
  }

  // Where each line's stop goes in the function: before the first
  // instruction of each new line, and once on each pass of a loop.
  static Stops StopsOf(Function& function) {
    const std::string folder = FolderOf(function.getSubprogram());

    // The line an instruction belongs to in the program's source (0: none).
    auto lineOf = [&](const Instruction* instruction) -> unsigned {
      if (isa<DbgInfoIntrinsic>(instruction) || isa<AllocaInst>(instruction) || isa<PHINode>(instruction)) return 0;
      const DILocation* location = LocationOf(instruction, folder);
      return location != nullptr ? location->getLine() : 0;
    };
    // A line that only jumps (a closing brace, `do {`) is no stop of its own.
    auto onlyJumps = [](const Instruction* instruction) {
      const auto* branch = dyn_cast<BranchInst>(instruction);
      return branch != nullptr && branch->isUnconditional();
    };

    // The lines the program may have run last on its way out of a block:
    // that of the block's last instruction that does more than jump, else
    // those its way in comes from. A jump carries the line of where it goes
    // (the edge into a `while` header and the one back to it both carry the
    // header's), so it says nothing of where the program was.
    std::map<const BasicBlock*, std::set<unsigned>> leaving;
    std::function<const std::set<unsigned>&(const BasicBlock*)> linesLeaving =
        [&](const BasicBlock* block) -> const std::set<unsigned>& {
      if (const auto found = leaving.find(block); found != leaving.end()) return found->second;
      std::set<unsigned>& lines = leaving[block];  // empty while it is worked out: a loop of jumps adds nothing
      for (auto instruction = block->rbegin(); instruction != block->rend(); ++instruction) {
        const unsigned line = lineOf(&*instruction);
        if (line != 0 && !onlyJumps(&*instruction)) {
          lines.insert(line);
          return lines;
        }
      }
      std::set<unsigned> before;
      if (pred_begin(block) == pred_end(block)) before.insert(0);
      for (const BasicBlock* from : predecessors(block)) {
        const std::set<unsigned>& theirs = linesLeaving(from);
        before.insert(theirs.begin(), theirs.end());
      }
      leaving[block] = std::move(before);
      return leaving[block];
    };

    Stops stops;
    std::set<const BasicBlock*> stopping;
    for (BasicBlock& block : function) {
      unsigned previous = 0;
      bool first = true;
      for (Instruction& instruction : block) {
        const unsigned line = lineOf(&instruction);
        if (line == 0) continue;
        bool stop = line != previous;
        if (first) {
          // A block entered only from the same line (the test of a `for`
          // after its step, the second half of an `&&`) goes on without a stop.
          bool joined = pred_begin(&block) != pred_end(&block);
          for (BasicBlock* before : predecessors(&block)) {
            const std::set<unsigned>& lines = linesLeaving(before);
            joined = joined && lines.size() == 1 && *lines.begin() == line;
          }
          stop = !joined;
        }
        if (stop && !onlyJumps(&instruction)) {
          stops.push_back({&instruction, line, LocationOf(&instruction, folder)->getScope()});
          stopping.insert(&block);
        }
        previous = line;
        first = false;
      }
    }

    // A loop none of whose blocks stops (`while (true) {}`, `for (;;) ;`, a
    // `for` on one line) stops on its way back to its header, once a pass, so
    // that a Step always comes back.
    DominatorTree dominators(function);
    LoopInfo loops(dominators);
    for (Loop* loop : loops.getLoopsInPreorder()) {
      if (any_of(loop->blocks(), [&](const BasicBlock* block) { return stopping.count(block) != 0; })) continue;
      SmallVector<BasicBlock*, 2> latches;
      loop->getLoopLatches(latches);
      for (BasicBlock* latch : latches) {
        const DILocation* location = LocationOf(latch->getTerminator(), folder);
        // An edge that can be split: not a computed goto's.
        if (location == nullptr || !isa<BranchInst, SwitchInst>(latch->getTerminator())) continue;
        BasicBlock* back = SplitEdge(latch, loop->getHeader());
        back->getTerminator()->setDebugLoc(latch->getTerminator()->getDebugLoc());
        stops.push_back({back->getTerminator(), location->getLine(), location->getScope()});
        stopping.insert(back);
      }
    }
    return stops;
  }

  // The constant character arrays the program's own functions or its
  // program-level variables use: its string literals, for the page to know
  // read-only text where a pointer ends. Found before the pass adds strings
  // of its own.
  void FindLiterals(const std::vector<Function*>& stepped) {
    const std::set<const Function*> own(stepped.begin(), stepped.end());
    for (GlobalVariable& global : module_.globals()) {
      if (!global.isConstant() || !global.hasPrivateLinkage() || !global.hasInitializer()) continue;
      const auto* text = dyn_cast<ConstantDataSequential>(global.getInitializer());
      if (text == nullptr || !text->getElementType()->isIntegerTy() || !global.getName().startswith(".str")) continue;
      if (!UsedBy(&global, own)) continue;
      literals_.push_back(&global);
    }
  }

  // Every line of the program's files that has a stop, for each function to
  // tell at its entry: a line can be chosen to run to before its function
  // runs. The lines of all files together, and each file's by its name.
  void TellLines(const Stops& stops) {
    std::set<unsigned> lines;
    for (const Stop& stop : stops) {
      lines.insert(stop.line);
      linesOf_[scopes_.FileId(ScopeTable::FileNameOf(ScopeOf(stop.scope)))].insert(stop.line);
    }
    std::vector<Constant*> numbers;
    numbers.reserve(lines.size());
    for (unsigned line : lines) numbers.push_back(ConstantInt::get(Type::getInt32Ty(context_), line));
    lines_ = Table(Type::getInt32Ty(context_), numbers, "stepping.lines");
    lineCount_ = static_cast<std::int32_t>(numbers.size());
  }

  void Step(Function& function, const Stops& stops) {
    const DISubprogram* subprogram = function.getSubprogram();
    const std::string folder = FolderOf(subprogram);

    std::vector<DbgDeclareInst*> declares;
    std::vector<CallBase*> calls;
    std::vector<ReturnInst*> returns;
    SetVector<GlobalVariable*> globals;  // in the order the code first uses them, the same in every build
    for (Instruction& instruction : instructions(function)) {
      if (auto* declare = dyn_cast<DbgDeclareInst>(&instruction)) {
        declares.push_back(declare);
      } else if (auto* call = dyn_cast<CallBase>(&instruction)) {
        const Function* callee = call->getCalledFunction();
        if (callee != nullptr && !callee->isIntrinsic() && !IsHook(callee)) calls.push_back(call);
      } else if (auto* ret = dyn_cast<ReturnInst>(&instruction)) {
        returns.push_back(ret);
      }
      for (Value* operand : instruction.operands()) CollectGlobals(operand, globals);
    }

    // Entry: the function, the module's facts, and the program-level variables it uses.
    IRBuilder<> entry(&*function.getEntryBlock().getFirstInsertionPt());
    while (isa<AllocaInst>(&*entry.GetInsertPoint())) entry.SetInsertPoint(entry.GetInsertPoint()->getNextNode());
    entry.CreateCall(
        enter_, {entry.CreateGlobalStringPtr(subprogram->getName(), "stepping.function"),
                 entry.CreateGlobalStringPtr(sys::path::filename(subprogram->getFilename()), "stepping.file"), facts_});
    for (GlobalVariable* global : globals) {
      SmallVector<DIGlobalVariableExpression*, 1> described;
      global->getDebugInfo(described);
      if (described.empty()) continue;
      const DIGlobalVariable* variable = described.front()->getVariable();
      // Those the program's source files define: not a header's declarations.
      if (PathOf(variable->getFile()) != PathOf(subprogram->getUnit()->getFile())) continue;
      Describe(entry, global, variable->getName(), variable->getLine(), variable->getType(),
               json::Object{{"global", true}});
    }

    for (const Stop& stop : stops) {
      IRBuilder<> builder(stop.instruction);
      builder.CreateCall(line_, {builder.getInt32(stop.line), builder.getInt32(scopes_.Id(stop.scope))});
    }
    // What each variable's memory holds: its type, for what a call's result is stored in.
    std::map<const Value*, const DIType*> typeAt;
    for (DbgDeclareInst* declare : declares) {
      const DILocalVariable* variable = declare->getVariable();
      Value* address = declare->getAddress();
      // Of the variables the compiler makes, only a member function's `this`.
      if (address == nullptr || (variable->isArtificial() && variable->getName() != "this")) continue;
      typeAt.emplace(address, variable->getType());
      json::Object more{{"scope", scopes_.Id(variable->getScope())}};
      if (variable->isParameter()) more["parameter"] = true;
      IRBuilder<> builder(declare);
      Describe(builder, address, variable->getName(), variable->getLine(), variable->getType(), std::move(more));
    }
    for (CallBase* call : calls) {
      const DILocation* location = LocationOf(call, folder);
      const DIType* allocated = AllocatedType(call, typeAt);
      IRBuilder<> builder(call);
      builder.CreateCall(call_, {builder.CreateGlobalStringPtr(CalleeName(call, allocated), "stepping.callee"),
                                 builder.getInt32(location != nullptr ? location->getLine() : 0),
                                 builder.getInt32(allocated != nullptr ? types_.Id(allocated) : -1)});
    }
    TellReturns(function, returns);
    for (ReturnInst* ret : returns) IRBuilder<>(ret).CreateCall(leave_);
  }

  // At each return of a value, where the value is and its type: in a slot
  // of the function's own, stored just before it returns, or where the
  // caller asked for it (a structure returned through a hidden pointer).
  void TellReturns(Function& function, const std::vector<ReturnInst*>& returns) {
    const DISubroutineType* signature = function.getSubprogram()->getType();
    if (signature == nullptr || signature->getTypeArray().size() == 0) return;
    const DIType* type = signature->getTypeArray()[0];
    if (type == nullptr) return;
    Value* hidden = nullptr;
    for (Argument& argument : function.args()) {
      if (argument.hasStructRetAttr()) hidden = &argument;
    }
    const std::uint64_t bytes = type->getSizeInBits() / 8;
    AllocaInst* slot = nullptr;
    for (ReturnInst* ret : returns) {
      Value* value = ret->getReturnValue();
      Value* address = hidden;
      IRBuilder<> builder(ret);
      if (value != nullptr) {
        const DataLayout& layout = module_.getDataLayout();
        if (bytes != 0 && layout.getTypeStoreSize(value->getType()).getFixedSize() != bytes &&
            !value->getType()->isIntegerTy(1)) {
          continue;  // not what the source says it returns: nothing to tell
        }
        // A bool is an i1 here, a byte in memory.
        if (value->getType()->isIntegerTy(1)) value = builder.CreateZExt(value, builder.getInt8Ty());
        if (slot == nullptr) {
          IRBuilder<> entry(&*function.getEntryBlock().getFirstInsertionPt());
          slot = entry.CreateAlloca(value->getType(), nullptr, "stepping.returned");
        }
        builder.CreateStore(value, builder.CreatePointerCast(slot, value->getType()->getPointerTo()));
        address = slot;
      }
      if (address == nullptr) continue;
      builder.CreateCall(
          return_, {builder.CreatePointerCast(address, builder.getInt8PtrTy()), builder.getInt32(types_.Id(type))});
    }
  }

  // The facts every function's entry tells, once all functions are stepped
  // (the type and scope tables are complete).
  void TellFacts() {
    Type* number = Type::getInt32Ty(context_);
    std::vector<Constant*> parents;
    for (std::int32_t parent : scopes_.Parents()) parents.push_back(ConstantInt::get(number, parent));
    std::vector<Constant*> literals;
    for (GlobalVariable* literal : literals_) {
      const std::uint64_t size = module_.getDataLayout().getTypeAllocSize(literal->getValueType());
      literals.push_back(ConstantStruct::get(
          literalType_,
          {ConstantExpr::getPointerCast(literal, Type::getInt8PtrTy(context_)), ConstantInt::get(number, size)}));
    }
    Constant* types = ConstantDataArray::getString(context_, types_.Json());
    auto* typesText =
        new GlobalVariable(module_, types->getType(), true, GlobalValue::PrivateLinkage, types, "stepping.types");
    // After the scopes are all numbered: every file a scope is in has its number.
    json::Array files;
    for (std::size_t index = 0; index < scopes_.FileNames().size(); ++index) {
      json::Array lines;
      for (unsigned line : linesOf_[static_cast<std::int32_t>(index)]) lines.push_back(static_cast<std::int64_t>(line));
      files.push_back(json::Object{{"name", scopes_.FileNames()[index]}, {"lines", std::move(lines)}});
    }
    json::Array scopeFiles;
    for (std::int32_t file : scopes_.Files()) scopeFiles.push_back(file);
    std::string filesJson;
    raw_string_ostream filesStream(filesJson);
    filesStream << json::Value(json::Object{{"files", std::move(files)}, {"scopeFiles", std::move(scopeFiles)}});
    Constant* filesConstant = ConstantDataArray::getString(context_, filesStream.str());
    auto* filesText = new GlobalVariable(module_, filesConstant->getType(), true, GlobalValue::PrivateLinkage,
                                         filesConstant, "stepping.files");
    facts_->setInitializer(ConstantStruct::get(
        factsType_, {ConstantExpr::getPointerCast(typesText, Type::getInt8PtrTy(context_)), lines_,
                     ConstantInt::get(number, lineCount_), Table(number, parents, "stepping.scopes"),
                     ConstantInt::get(number, parents.size()), Table(literalType_, literals, "stepping.literals"),
                     ConstantInt::get(number, literals.size()),
                     ConstantExpr::getPointerCast(filesText, Type::getInt8PtrTy(context_))}));
  }

 private:
  // The program-level variables a value names, and those their own
  // starting values name (a table of descriptors pointing at another table),
  // so that a pointer in one ends on the other.
  static void CollectGlobals(Value* value, SetVector<GlobalVariable*>& globals) {
    if (auto* global = dyn_cast<GlobalVariable>(value)) {
      if (!globals.insert(global)) return;
      if (global->hasInitializer()) CollectGlobals(global->getInitializer(), globals);
    } else if (isa<ConstantExpr>(value) || isa<ConstantAggregate>(value)) {
      for (Value* operand : cast<Constant>(value)->operands()) CollectGlobals(operand, globals);
    }
  }

  // Whether an instruction of one of `functions` uses the value, itself or in a constant expression.
  static bool UsedBy(const Value* value, const std::set<const Function*>& functions) {
    for (const User* user : value->users()) {
      if (const auto* instruction = dyn_cast<Instruction>(user)) {
        if (functions.count(instruction->getFunction()) != 0) return true;
      } else if (isa<GlobalVariable>(user)) {
        return true;  // a program-level variable starts out pointing at it
      } else if ((isa<ConstantExpr>(user) || isa<ConstantAggregate>(user)) && UsedBy(user, functions)) {
        return true;  // through a cast, or an element of a constant array a local starts out as
      }
    }
    return false;
  }

  // A constant array of `elements`, its first element's address (a null pointer when there are none).
  Constant* Table(Type* element, const std::vector<Constant*>& elements, StringRef name) {
    auto* type = ArrayType::get(element, elements.size());
    auto* table =
        new GlobalVariable(module_, type, true, GlobalValue::PrivateLinkage, ConstantArray::get(type, elements), name);
    return ConstantExpr::getPointerCast(table, element->getPointerTo());
  }

  // The type of what a call hands out as the program asked for it: a
  // `new T` or `new T[n]`'s T, else, for a call whose pointer is stored in a
  // variable (through casts), what that variable's type points at.
  static const DIType* AllocatedType(const CallBase* call, const std::map<const Value*, const DIType*>& typeAt) {
    if (const MDNode* site = call->getMetadata("heapallocsite")) return dyn_cast<DIType>(site);
    if (!call->getType()->isPointerTy()) return nullptr;
    std::vector<const Value*> values{call};
    while (!values.empty()) {
      const Value* value = values.back();
      values.pop_back();
      for (const User* user : value->users()) {
        if (isa<BitCastInst>(user)) {
          values.push_back(user);
        } else if (const auto* store = dyn_cast<StoreInst>(user);
                   store != nullptr && store->getValueOperand() == value) {
          const auto found = typeAt.find(store->getPointerOperand()->stripPointerCasts());
          if (found == typeAt.end()) continue;
          const auto* pointer = dyn_cast_or_null<DIDerivedType>(Unqualified(found->second));
          if (pointer != nullptr && pointer->getTag() == dwarf::DW_TAG_pointer_type) return pointer->getBaseType();
        }
      }
    }
    return nullptr;
  }

  // A call's name as the source writes it: "Release", "new Node", "new TInt16[]", "delete".
  static std::string CalleeName(const CallBase* call, const DIType* allocated) {
    const std::string name = BaseName(call->getCalledFunction()->getName());
    if (call->getMetadata("heapallocsite") != nullptr && allocated != nullptr) {
      if (name == "operator new") return "new " + NameOf(allocated);
      if (name == "operator new[]") return "new " + NameOf(allocated) + "[]";
    }
    if (name == "operator delete") return "delete";
    if (name == "operator delete[]") return "delete[]";
    return name;
  }

  // { name, line, type (its index in the type table), and `more` }.
  void Describe(IRBuilder<>& builder, Value* address, StringRef name, unsigned line, const DIType* type,
                json::Object more) {
    json::Object description{{"name", name.str()}, {"line", line}, {"type", types_.Id(type)}};
    for (auto& [key, value] : more) description[key] = std::move(value);
    std::string text;
    raw_string_ostream stream(text);
    stream << json::Value(std::move(description));
    builder.CreateCall(variable_, {builder.CreatePointerCast(address, builder.getInt8PtrTy()),
                                   builder.CreateGlobalStringPtr(stream.str(), "stepping.variable")});
  }

  Module& module_;
  LLVMContext& context_;
  TypeTable types_;
  ScopeTable scopes_;
  StructType* literalType_ = nullptr;
  StructType* factsType_ = nullptr;
  GlobalVariable* facts_ = nullptr;
  FunctionCallee line_, enter_, leave_, variable_, call_, return_;
  Constant* lines_ = nullptr;
  std::map<std::int32_t, std::set<unsigned>> linesOf_;
  std::int32_t lineCount_ = 0;
  std::vector<GlobalVariable*> literals_;
};

// Access checks: before each load and store of the program's own code that
// goes through a pointer (not straight to a variable), each memory copy or
// fill, and each reference it hands to a function, a call that tells the
// page the address, how many bytes, whether it writes, the line, the pointer
// it went through and where that pointer was read from (null when it was not
// read from memory). The page stops the program there when the access is a
// fault (stepping/web/stepping.js).
class AccessChecker {
 public:
  explicit AccessChecker(Module& module) : layout_(module.getDataLayout()) {
    Type* text = Type::getInt8PtrTy(module.getContext());
    Type* number = Type::getInt32Ty(module.getContext());
    access_ = module.getOrInsertFunction("stepping_access", Type::getVoidTy(module.getContext()), text, number, number,
                                         number, text, text);
    element_ = module.getOrInsertFunction("stepping_element", Type::getVoidTy(module.getContext()), text, number,
                                          number, number, text, number, number);
    within_ = module.getOrInsertFunction("stepping_within", Type::getVoidTy(module.getContext()), text, number, number,
                                         number, text, number, text);
  }

  void Check(Function& function) {
    // The function's own file: a header's member function is checked in the header.
    const std::string mainFile = PathOf(function.getSubprogram()->getFile());
    struct Access {
      Instruction* instruction;
      Value* address;
      Value* size;
      bool write;
    };
    std::vector<Access> accesses;
    for (Instruction& instruction : instructions(function)) {
      // Only what the program's own lines do: not a header's function inlined into them.
      const DILocation* location = instruction.getDebugLoc().get();
      if (location == nullptr || location->getInlinedAt() != nullptr || PathOf(location->getFile()) != mainFile) {
        continue;
      }
      auto sized = [&](Type* type) { return ConstantInt::get(Type::getInt32Ty(function.getContext()), Bytes(type)); };
      if (auto* load = dyn_cast<LoadInst>(&instruction)) {
        accesses.push_back({load, load->getPointerOperand(), sized(load->getType()), false});
      } else if (auto* store = dyn_cast<StoreInst>(&instruction)) {
        accesses.push_back({store, store->getPointerOperand(), sized(store->getValueOperand()->getType()), true});
      } else if (auto* transfer = dyn_cast<MemTransferInst>(&instruction)) {
        accesses.push_back({transfer, transfer->getRawSource(), transfer->getLength(), false});
        accesses.push_back({transfer, transfer->getRawDest(), transfer->getLength(), true});
      } else if (auto* fill = dyn_cast<MemSetInst>(&instruction)) {
        accesses.push_back({fill, fill->getRawDest(), fill->getLength(), true});
      } else if (auto* call = dyn_cast<CallBase>(&instruction); call != nullptr && !call->isInlineAsm()) {
        // A reference handed to a function (`WriteLine("b^: ", *b)`): the
        // callee reads what it refers to, outside the program's own code.
        for (unsigned index = 0; index < call->arg_size(); ++index) {
          if (const std::uint64_t bytes = call->getParamDereferenceableBytes(index)) {
            accesses.push_back({call, call->getArgOperand(index),
                                ConstantInt::get(Type::getInt32Ty(function.getContext()), bytes), false});
          }
        }
      }
    }
    const std::map<const Value*, Extent> extents = ExtentsOf(function, mainFile);
    for (const Access& access : accesses) {
      Value* pointer = BaseOf(access.address);
      // A variable reached by its own name: checked against its own extent,
      // where the offset is not known to be inside it.
      if (isa<AllocaInst>(pointer) || isa<GlobalVariable>(pointer)) {
        const auto found = extents.find(pointer);
        if (found == extents.end()) continue;
        CheckElements(access.instruction, access.address, access.size, access.write);
        CheckWithin(access.instruction, access.address, access.size, access.write, pointer, found->second);
        continue;
      }
      auto* load = dyn_cast<LoadInst>(pointer);
      IRBuilder<> builder(access.instruction);
      Value* from = load != nullptr ? builder.CreatePointerCast(load->getPointerOperand(), builder.getInt8PtrTy())
                                    : ConstantPointerNull::get(builder.getInt8PtrTy());
      builder.CreateCall(access_, {builder.CreatePointerCast(access.address, builder.getInt8PtrTy()),
                                   builder.CreateZExtOrTrunc(access.size, builder.getInt32Ty()),
                                   builder.getInt32(access.write ? 1 : 0),
                                   builder.getInt32(access.instruction->getDebugLoc().getLine()),
                                   builder.CreatePointerCast(pointer, builder.getInt8PtrTy()), from});
      CheckElements(access.instruction, access.address, access.size, access.write);
    }
  }

 private:
  // A variable's extent: its bytes, and the words that name it
  // ({ name, count, element } for an array: its count of elements and their size).
  struct Extent {
    std::uint64_t bytes;
    std::string description;
  };

  // The extent of each variable of the program's own file the function
  // reaches by name: its locals (from their declarations) and the
  // program-level variables it uses. The compiler's own temporaries have no
  // declaration and are left out.
  std::map<const Value*, Extent> ExtentsOf(Function& function, const std::string& mainFile) const {
    std::map<const Value*, Extent> extents;
    auto describe = [&](const Value* value, Type* type, StringRef name, const DIType* described) {
      if (!type->isSized()) return;
      json::Object words{{"name", name.str()}};
      if (const auto* array = dyn_cast_or_null<DICompositeType>(Unqualified(described));
          array != nullptr && array->getTag() == dwarf::DW_TAG_array_type && type->isArrayTy()) {
        words["count"] = static_cast<std::int64_t>(type->getArrayNumElements());
        words["element"] = static_cast<std::int64_t>(layout_.getTypeAllocSize(type->getArrayElementType()));
      }
      std::string text;
      raw_string_ostream stream(text);
      stream << json::Value(std::move(words));
      extents[value] = {layout_.getTypeAllocSize(type).getFixedSize(), stream.str()};
    };
    for (Instruction& instruction : instructions(function)) {
      if (auto* declare = dyn_cast<DbgDeclareInst>(&instruction)) {
        const auto* alloca = dyn_cast_or_null<AllocaInst>(declare->getAddress());
        const DILocalVariable* variable = declare->getVariable();
        if (alloca == nullptr || variable->isArtificial() || !alloca->isStaticAlloca()) continue;
        describe(alloca, alloca->getAllocatedType(), variable->getName(), variable->getType());
      }
    }
    for (GlobalVariable& global : function.getParent()->globals()) {
      SmallVector<DIGlobalVariableExpression*, 1> found;
      global.getDebugInfo(found);
      if (found.empty() || PathOf(found.front()->getVariable()->getFile()) != mainFile) continue;
      const DIGlobalVariable* variable = found.front()->getVariable();
      describe(&global, global.getValueType(), variable->getName(), variable->getType());
    }
    return extents;
  }

  // A call before the access that tells the page the variable's start and
  // extent, unless the access is at a constant offset inside it.
  void CheckWithin(Instruction* instruction, Value* address, Value* size, bool write, Value* variable,
                   const Extent& extent) {
    APInt offset(layout_.getIndexTypeSizeInBits(address->getType()), 0);
    const Value* base = address->stripAndAccumulateConstantOffsets(layout_, offset, true);
    const auto* bytes = dyn_cast<ConstantInt>(size);
    if (base == variable && bytes != nullptr && !offset.isNegative() &&
        offset.getZExtValue() + bytes->getZExtValue() <= extent.bytes) {
      return;
    }
    IRBuilder<> builder(instruction);
    builder.CreateCall(within_, {builder.CreatePointerCast(address, builder.getInt8PtrTy()),
                                 builder.CreateZExtOrTrunc(size, builder.getInt32Ty()), builder.getInt32(write ? 1 : 0),
                                 builder.getInt32(instruction->getDebugLoc().getLine()),
                                 builder.CreatePointerCast(variable, builder.getInt8PtrTy()),
                                 builder.getInt32(static_cast<std::uint32_t>(extent.bytes)),
                                 builder.CreateGlobalStringPtr(extent.description, "stepping.extent")});
  }

  // Each element step by a number not known before the program runs
  // (`arr[i]`, `s.items[i]`, `grid[i][j]` both), from the access outward: a
  // call that tells the page the array's start, its count and its element's
  // size, so that an element outside the array it aims at is a fault even
  // where the bytes are another member's or another variable's.
  void CheckElements(Instruction* instruction, Value* address, Value* size, bool write) {
    Value* value = address;
    while (auto* cast = dyn_cast<BitCastOperator>(value)) value = cast->getOperand(0);
    Value* bytes = size;
    while (auto* step = dyn_cast<GEPOperator>(value)) {
      auto* array = dyn_cast<ArrayType>(step->getSourceElementType());
      const auto* first = step->getNumIndices() >= 1 ? dyn_cast<ConstantInt>(step->getOperand(1)) : nullptr;
      if (first == nullptr || !first->isZero()) break;
      if (array == nullptr || step->getNumIndices() != 2) {
        // A member's step (`arr[i].y`): the element is the whole object it is a member of.
        if (!step->hasAllConstantIndices() || !step->getSourceElementType()->isSized()) break;
        bytes = ConstantInt::get(Type::getInt32Ty(instruction->getContext()),
                                 layout_.getTypeAllocSize(step->getSourceElementType()));
        value = step->getPointerOperand();
        while (auto* cast = dyn_cast<BitCastOperator>(value)) value = cast->getOperand(0);
        continue;
      }
      if (array->getNumElements() == 0) break;
      const std::uint64_t element = layout_.getTypeAllocSize(array->getElementType()).getFixedSize();
      if (!isa<Constant>(step->getOperand(2))) {
        IRBuilder<> builder(instruction);
        builder.CreateCall(element_,
                           {builder.CreatePointerCast(value, builder.getInt8PtrTy()),
                            builder.CreateZExtOrTrunc(bytes, builder.getInt32Ty()), builder.getInt32(write ? 1 : 0),
                            builder.getInt32(instruction->getDebugLoc().getLine()),
                            builder.CreatePointerCast(step->getPointerOperand(), builder.getInt8PtrTy()),
                            builder.getInt32(static_cast<std::uint32_t>(array->getNumElements())),
                            builder.getInt32(static_cast<std::uint32_t>(element))});
      }
      // The row that holds this element is itself an element of what holds it.
      bytes = ConstantInt::get(Type::getInt32Ty(instruction->getContext()), layout_.getTypeAllocSize(array));
      value = step->getPointerOperand();
      while (auto* cast = dyn_cast<BitCastOperator>(value)) value = cast->getOperand(0);
    }
  }

  // The pointer an address is reached through: past its member and element steps and casts.
  static Value* BaseOf(Value* address) {
    for (;;) {
      if (auto* step = dyn_cast<GEPOperator>(address)) {
        address = step->getPointerOperand();
      } else if (auto* cast = dyn_cast<BitCastOperator>(address)) {
        address = cast->getOperand(0);
      } else {
        return address;
      }
    }
  }

  std::uint64_t Bytes(Type* type) const { return layout_.getTypeStoreSize(type).getFixedSize(); }

  const DataLayout& layout_;
  FunctionCallee access_, within_, element_;
};

// Trap checks: before each integer division or remainder of the program's
// own code, a call that tells the page whether it divides by zero (or the
// smallest signed number by -1, which overflows) and the divisor's name;
// after each function's entry is told, a call with the stack pointer and the
// stack's end, so that the page stops a call that has no room left before
// it writes to memory below the stack. The page ends the run there, as the
// signal would (stepping/web/stepping.js).
class TrapChecker {
 public:
  explicit TrapChecker(Module& module) {
    LLVMContext& context = module.getContext();
    Type* text = Type::getInt8PtrTy(context);
    Type* number = Type::getInt32Ty(context);
    divide_ =
        module.getOrInsertFunction("stepping_divide", Type::getVoidTy(context), number, number, number, text, number);
    stack_ = module.getOrInsertFunction("stepping_stack", Type::getVoidTy(context), text, text);
    stackEnd_ = module.getOrInsertFunction("emscripten_stack_get_end", text);
    stackSave_ = Intrinsic::getDeclaration(&module, Intrinsic::stacksave);
  }

  void Check(Function& function) {
    const std::string mainFile = PathOf(function.getSubprogram()->getUnit()->getFile());
    std::vector<BinaryOperator*> divisions;
    CallBase* entered = nullptr;
    for (Instruction& instruction : instructions(function)) {
      auto* call = dyn_cast<CallBase>(&instruction);
      if (entered == nullptr && call != nullptr && call->getCalledFunction() != nullptr &&
          call->getCalledFunction()->getName() == "stepping_enter") {
        entered = call;
      }
      auto* division = dyn_cast<BinaryOperator>(&instruction);
      if (division == nullptr || !division->getType()->isIntegerTy()) continue;
      const auto opcode = division->getOpcode();
      if (opcode != Instruction::SDiv && opcode != Instruction::UDiv && opcode != Instruction::SRem &&
          opcode != Instruction::URem) {
        continue;
      }
      const DILocation* location = division->getDebugLoc().get();
      if (location == nullptr || location->getInlinedAt() != nullptr || PathOf(location->getFile()) != mainFile)
        continue;
      divisions.push_back(division);
    }
    for (BinaryOperator* division : divisions) {
      IRBuilder<> builder(division);
      Value* divisor = division->getOperand(1);
      Value* zero = builder.CreateICmpEQ(divisor, ConstantInt::get(divisor->getType(), 0));
      Value* kind = builder.CreateSelect(zero, builder.getInt32(1), builder.getInt32(0));
      const unsigned bits = divisor->getType()->getIntegerBitWidth();
      const bool isSigned = division->getOpcode() == Instruction::SDiv || division->getOpcode() == Instruction::SRem;
      if (isSigned) {
        Value* overflows = builder.CreateAnd(
            builder.CreateICmpEQ(divisor, ConstantInt::getSigned(divisor->getType(), -1)),
            builder.CreateICmpEQ(division->getOperand(0),
                                 ConstantInt::get(divisor->getType(), APInt::getSignedMinValue(bits))));
        kind = builder.CreateSelect(overflows, builder.getInt32(2), kind);
      }
      const bool remainder = division->getOpcode() == Instruction::SRem || division->getOpcode() == Instruction::URem;
      builder.CreateCall(divide_, {kind, builder.getInt32(bits), builder.getInt32(division->getDebugLoc().getLine()),
                                   builder.CreateGlobalStringPtr(NameOf(divisor), "stepping.divisor"),
                                   builder.getInt32(remainder ? 1 : 0)});
    }
    if (entered != nullptr) {
      IRBuilder<> builder(entered->getNextNode());
      builder.CreateCall(stack_, {builder.CreateCall(stackSave_), builder.CreateCall(stackEnd_)});
    }
  }

 private:
  // The source name of what a divisor was read from: a variable (through
  // the casts that widen it), else nothing.
  static std::string NameOf(Value* value) {
    while (auto* cast = dyn_cast<CastInst>(value)) value = cast->getOperand(0);
    auto* load = dyn_cast<LoadInst>(value);
    if (load == nullptr) return {};
    Value* from = load->getPointerOperand()->stripPointerCasts();
    if (const auto* global = dyn_cast<GlobalVariable>(from)) {
      SmallVector<DIGlobalVariableExpression*, 1> found;
      global->getDebugInfo(found);
      return found.empty() ? std::string() : found.front()->getVariable()->getName().str();
    }
    if (auto* alloca = dyn_cast<AllocaInst>(from)) {
      for (DbgVariableIntrinsic* declare : FindDbgAddrUses(alloca)) {
        if (!declare->getVariable()->isArtificial()) return declare->getVariable()->getName().str();
      }
    }
    return {};
  }

  FunctionCallee divide_, stack_, stackEnd_;
  Function* stackSave_ = nullptr;
};

struct SteppingPass : PassInfoMixin<SteppingPass> {
  PreservedAnalyses run(Module& module, ModuleAnalysisManager&) {
    std::vector<Function*> stepped;
    for (Function& function : module) {
      if (!function.isDeclaration() && Stepper::Owned(function.getSubprogram())) stepped.push_back(&function);
    }
    if (stepped.empty()) return PreservedAnalyses::all();
    std::vector<Stepper::Stops> stops;
    Stepper::Stops all;
    for (Function* function : stepped) {
      stops.push_back(Stepper::StopsOf(*function));
      all.insert(all.end(), stops.back().begin(), stops.back().end());
    }
    Stepper stepper(module);
    stepper.FindLiterals(stepped);
    stepper.TellLines(all);
    for (std::size_t index = 0; index < stepped.size(); ++index) stepper.Step(*stepped[index], stops[index]);
    stepper.TellFacts();
    // After the stops, so that a line's stop comes before its first access.
    AccessChecker checker(module);
    for (Function* function : stepped) checker.Check(*function);
    TrapChecker traps(module);
    for (Function* function : stepped) traps.Check(*function);
    return PreservedAnalyses::none();
  }
};

}  // namespace

// Run last, after whatever the optimiser did (at -O0: nothing), so that the
// stops sit on the code as it is emitted.
extern "C" LLVM_ATTRIBUTE_WEAK PassPluginLibraryInfo llvmGetPassPluginInfo() {
  return {LLVM_PLUGIN_API_VERSION, "stepping", "1", [](PassBuilder& builder) {
            builder.registerOptimizerLastEPCallback(
                [](ModulePassManager& passes, OptimizationLevel) { passes.addPass(SteppingPass()); });
          }};
}
