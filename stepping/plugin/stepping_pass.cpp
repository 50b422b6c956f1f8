// The stepping build's pass: in each function of the program's own file it
// adds calls that tell the page where the program is (a stop before each
// source line), which function it entered and left, each variable's address
// and type as the debug information describes them, and the name of each
// function it calls. The hooks are implemented by stepping/web/stepping.js.
#include <llvm/ADT/STLExtras.h>
#include <llvm/ADT/SmallString.h>
#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/Demangle/Demangle.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Passes/PassPlugin.h>
#include <llvm/Support/JSON.h>
#include <llvm/Support/Path.h>
#include <llvm/Support/raw_ostream.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace llvm;

namespace {

// Types nested deeper than this are described as opaque.
constexpr int kTypeDepth = 4;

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

// Writes a type as JSON: { kind, name, size } and, as the kind has them,
// signed, to (a pointer's target), of and count (an array's element and
// number of them), members ({ name, offset in bytes, type }).
class TypeWriter {
 public:
  explicit TypeWriter(unsigned pointerBytes) : pointerBytes_(pointerBytes) {}

  void Write(json::OStream& out, const DIType* type, int depth = 0) {
    const std::string name = NameOf(type);
    const DIType* inner = Unqualified(type);
    const std::uint64_t size = SizeOf(inner);
    if (depth > kTypeDepth || (inner != nullptr && open_.count(inner) != 0)) return Opaque(out, name, size);
    if (inner == nullptr) return Described(out, "void", name, size);
    if (const auto* basic = dyn_cast<DIBasicType>(inner)) {
      auto withSign = [&](StringRef kind, bool isSigned) {
        Described(out, kind, name, size, [&] { out.attribute("signed", isSigned); });
      };
      switch (basic->getEncoding()) {
        case dwarf::DW_ATE_signed: return withSign("int", true);
        case dwarf::DW_ATE_unsigned: return withSign("int", false);
        case dwarf::DW_ATE_signed_char: return withSign("char", true);
        case dwarf::DW_ATE_unsigned_char:
        case dwarf::DW_ATE_UTF: return withSign("char", false);
        case dwarf::DW_ATE_boolean: return Described(out, "bool", name, size);
        case dwarf::DW_ATE_float: return Described(out, "float", name, size);
        default: return Opaque(out, name, size);
      }
    }
    open_.insert(inner);
    if (const auto* derived = dyn_cast<DIDerivedType>(inner);
        derived != nullptr && IsPointer(derived->getTag()) &&
        !isa_and_nonnull<DISubroutineType>(Unqualified(derived->getBaseType()))) {
      Described(out, "pointer", name, size, [&] { Nested(out, "to", derived->getBaseType(), depth + 1); });
    } else if (const auto* composite = dyn_cast<DICompositeType>(inner)) {
      Composite(out, composite, name, size, depth);
    } else {
      Opaque(out, name, size);
    }
    open_.erase(inner);
  }

 private:
  // { kind, name, size } and the attributes `more` writes.
  static void Described(json::OStream& out, StringRef kind, StringRef name, std::uint64_t size,
                        function_ref<void()> more) {
    out.object([&] {
      out.attribute("kind", kind);
      out.attribute("name", name);
      out.attribute("size", static_cast<std::int64_t>(size));
      more();
    });
  }

  static void Described(json::OStream& out, StringRef kind, StringRef name, std::uint64_t size) {
    Described(out, kind, name, size, [] {});
  }

  static void Opaque(json::OStream& out, StringRef name, std::uint64_t size) { Described(out, "opaque", name, size); }

  // The attribute `key`, the type written as its value.
  void Nested(json::OStream& out, StringRef key, const DIType* type, int depth) {
    out.attributeBegin(key);
    Write(out, type, depth);
    out.attributeEnd();
  }

  // Through typedefs and qualifiers to the type that says what the bytes are.
  static const DIType* Unqualified(const DIType* type) {
    while (const auto* derived = dyn_cast_or_null<DIDerivedType>(type)) {
      if (derived->getTag() != dwarf::DW_TAG_typedef && !IsQualifier(derived->getTag())) break;
      type = derived->getBaseType();
    }
    return type;
  }

  std::uint64_t SizeOf(const DIType* type) const {
    if (type == nullptr) return 0;
    if (const auto* derived = dyn_cast<DIDerivedType>(type);
        derived != nullptr && IsPointer(derived->getTag()) && derived->getSizeInBits() == 0) {
      return pointerBytes_;
    }
    return type->getSizeInBits() / 8;
  }

  void Composite(json::OStream& out, const DICompositeType* composite, StringRef name, std::uint64_t size, int depth) {
    const unsigned tag = composite->getTag();
    if (tag == dwarf::DW_TAG_array_type) return Array(out, composite, 0, depth);
    if (composite->isForwardDecl()) return Opaque(out, NameOf(composite), SizeOf(composite));
    if (tag == dwarf::DW_TAG_enumeration_type) {
      const auto* base = dyn_cast_or_null<DIBasicType>(Unqualified(composite->getBaseType()));
      const bool isSigned = base != nullptr && (base->getEncoding() == dwarf::DW_ATE_signed ||
                                                base->getEncoding() == dwarf::DW_ATE_signed_char);
      return Described(out, "enum", name, size, [&] { out.attribute("signed", isSigned); });
    }
    if (tag != dwarf::DW_TAG_structure_type && tag != dwarf::DW_TAG_class_type && tag != dwarf::DW_TAG_union_type) {
      return Opaque(out, NameOf(composite), SizeOf(composite));
    }
    Described(out, "struct", name, size, [&] {
      out.attributeArray("members", [&] {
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
          out.object([&] {
            out.attribute("name", memberName);
            out.attribute("offset", static_cast<std::int64_t>(member->getOffsetInBits() / 8));
            Nested(out, "type", member->getBaseType(), depth + 1);
          });
        }
      });
    });
  }

  // An array from its dimension `dimension` on: an array of the rest.
  void Array(json::OStream& out, const DICompositeType* array, unsigned dimension, int depth) {
    const auto dimensions = array->getElements();
    std::string name = NameOf(array->getBaseType());
    std::uint64_t bytes = SizeOf(Unqualified(array->getBaseType()));
    for (unsigned rest = dimension; rest < dimensions.size(); ++rest) {
      const std::int64_t count = CountOf(dimensions[rest]);
      name += "[" + (count >= 0 ? std::to_string(count) : std::string()) + "]";
      bytes *= count > 0 ? count : 0;
    }
    Described(out, "array", name, bytes, [&] {
      out.attributeBegin("of");
      if (dimension + 1 < dimensions.size()) {
        Array(out, array, dimension + 1, depth + 1);
      } else {
        Write(out, array->getBaseType(), depth + 1);
      }
      out.attributeEnd();
      out.attribute("count", std::max<std::int64_t>(CountOf(dimensions[dimension]), 0));
    });
  }

  unsigned pointerBytes_;
  std::set<const DIType*> open_;
};

// A file's path as the compiler was given it, made absolute by its directory.
std::string PathOf(const DIFile* file) {
  if (file == nullptr) return {};
  if (sys::path::is_absolute(file->getFilename())) return file->getFilename().str();
  SmallString<128> path(file->getDirectory());
  sys::path::append(path, file->getFilename());
  return std::string(path);
}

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

class Stepper {
 public:
  explicit Stepper(Module& module)
      : module_(module), context_(module.getContext()), types_(module.getDataLayout().getPointerSize()) {
    Type* voidType = Type::getVoidTy(context_);
    Type* text = Type::getInt8PtrTy(context_);
    Type* number = Type::getInt32Ty(context_);
    line_ = module.getOrInsertFunction("stepping_line", voidType, number);
    enter_ = module.getOrInsertFunction("stepping_enter", voidType, text, text, number->getPointerTo(), number);
    leave_ = module.getOrInsertFunction("stepping_leave", voidType);
    variable_ = module.getOrInsertFunction("stepping_variable", voidType, text, text);
    call_ = module.getOrInsertFunction("stepping_call", voidType, text);
  }

  bool IsHook(const Function* function) const {
    for (FunctionCallee hook : {line_, enter_, leave_, variable_, call_}) {
      if (hook.getCallee() == function) return true;
    }
    return false;
  }

  // Whether the function is the program's own, written in the compile unit's main file.
  static bool InMainFile(const DISubprogram* subprogram) {
    if (subprogram == nullptr || subprogram->isArtificial() || subprogram->getUnit() == nullptr) return false;
    return PathOf(subprogram->getFile()) == PathOf(subprogram->getUnit()->getFile());
  }

  using Stops = std::vector<std::pair<Instruction*, unsigned>>;

  // Where each line's stop goes in the function: before the first instruction of each new line.
  static Stops StopsOf(Function& function) {
    const std::string mainFile = PathOf(function.getSubprogram()->getUnit()->getFile());

    // The line an instruction belongs to in the program's source (0: none).
    auto lineOf = [&](const Instruction* instruction) -> unsigned {
      if (isa<DbgInfoIntrinsic>(instruction) || isa<AllocaInst>(instruction) || isa<PHINode>(instruction)) return 0;
      const DILocation* location = instruction->getDebugLoc().get();
      if (location == nullptr) return 0;
      while (location->getInlinedAt() != nullptr) location = location->getInlinedAt();
      if (PathOf(location->getFile()) != mainFile) return 0;
      return location->getLine();
    };

    // The line a block leaves from: that of its last instruction with one.
    auto lastLineOf = [&](const BasicBlock* block) -> unsigned {
      for (auto instruction = block->rbegin(); instruction != block->rend(); ++instruction) {
        if (const unsigned line = lineOf(&*instruction)) return line;
      }
      return 0;
    };
    // A line that only jumps (a closing brace, `do {`) is no stop of its own.
    auto onlyJumps = [](const Instruction* instruction) {
      const auto* branch = dyn_cast<BranchInst>(instruction);
      return branch != nullptr && branch->isUnconditional();
    };

    Stops stops;
    for (BasicBlock& block : function) {
      unsigned previous = 0;
      bool first = true;
      for (Instruction& instruction : block) {
        const unsigned line = lineOf(&instruction);
        if (line == 0) continue;
        bool stop = line != previous;
        if (first) {
          // A block entered only from the same line (a loop's header) goes on without a stop.
          bool joined = pred_begin(&block) != pred_end(&block);
          for (BasicBlock* before : predecessors(&block)) joined = joined && lastLineOf(before) == line;
          stop = !joined;
        }
        if (stop && !onlyJumps(&instruction)) stops.emplace_back(&instruction, line);
        previous = line;
        first = false;
      }
    }
    return stops;
  }

  // Every line of the program's file that has a stop, for each function to
  // tell at its entry: a line can be chosen to run to before its function runs.
  void TellLines(const std::set<unsigned>& lines) {
    std::vector<Constant*> numbers;
    numbers.reserve(lines.size());
    for (unsigned line : lines) numbers.push_back(ConstantInt::get(Type::getInt32Ty(context_), line));
    auto* tableType = ArrayType::get(Type::getInt32Ty(context_), numbers.size());
    lines_ = new GlobalVariable(module_, tableType, true, GlobalValue::PrivateLinkage,
                                ConstantArray::get(tableType, numbers), "stepping.lines");
    lineCount_ = static_cast<unsigned>(numbers.size());
  }

  void Step(Function& function, const Stops& stops) {
    const DISubprogram* subprogram = function.getSubprogram();
    const std::string mainFile = PathOf(subprogram->getUnit()->getFile());

    std::vector<DbgDeclareInst*> declares;
    std::vector<CallBase*> calls;
    std::vector<ReturnInst*> returns;
    std::set<GlobalVariable*> globals;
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

    // Entry: the function, the file's lines, and the program-level variables it uses.
    IRBuilder<> entry(&*function.getEntryBlock().getFirstInsertionPt());
    while (isa<AllocaInst>(&*entry.GetInsertPoint())) entry.SetInsertPoint(entry.GetInsertPoint()->getNextNode());
    entry.CreateCall(enter_,
                     {entry.CreateGlobalStringPtr(subprogram->getName(), "stepping.function"),
                      entry.CreateGlobalStringPtr(sys::path::filename(subprogram->getFilename()), "stepping.file"),
                      entry.CreatePointerCast(lines_, entry.getInt32Ty()->getPointerTo()), entry.getInt32(lineCount_)});
    for (GlobalVariable* global : globals) {
      SmallVector<DIGlobalVariableExpression*, 1> described;
      global->getDebugInfo(described);
      if (described.empty()) continue;
      const DIGlobalVariable* variable = described.front()->getVariable();
      if (PathOf(variable->getFile()) != mainFile) continue;
      Describe(entry, global, variable->getName(), variable->getLine(), variable->getType(), true);
    }

    for (const auto& [instruction, line] : stops) {
      IRBuilder<> builder(instruction);
      builder.CreateCall(line_, {builder.getInt32(line)});
    }
    for (DbgDeclareInst* declare : declares) {
      const DILocalVariable* variable = declare->getVariable();
      Value* address = declare->getAddress();
      if (address == nullptr || variable->isArtificial()) continue;
      IRBuilder<> builder(declare);
      Describe(builder, address, variable->getName(), variable->getLine(), variable->getType(), false);
    }
    for (CallBase* call : calls) {
      IRBuilder<> builder(call);
      builder.CreateCall(
          call_, {builder.CreateGlobalStringPtr(BaseName(call->getCalledFunction()->getName()), "stepping.callee")});
    }
    for (ReturnInst* ret : returns) IRBuilder<>(ret).CreateCall(leave_);
  }

 private:
  static void CollectGlobals(Value* value, std::set<GlobalVariable*>& globals) {
    if (auto* global = dyn_cast<GlobalVariable>(value)) {
      globals.insert(global);
    } else if (auto* expression = dyn_cast<ConstantExpr>(value)) {
      for (Value* operand : expression->operands()) CollectGlobals(operand, globals);
    }
  }

  // { name, line, type, global (only when true) }.
  void Describe(IRBuilder<>& builder, Value* address, StringRef name, unsigned line, const DIType* type, bool global) {
    std::string description;
    raw_string_ostream stream(description);
    json::OStream out(stream);
    out.object([&] {
      out.attribute("name", name);
      out.attribute("line", line);
      out.attributeBegin("type");
      types_.Write(out, type);
      out.attributeEnd();
      if (global) out.attribute("global", true);
    });
    builder.CreateCall(variable_, {builder.CreatePointerCast(address, builder.getInt8PtrTy()),
                                   builder.CreateGlobalStringPtr(stream.str(), "stepping.variable")});
  }

  Module& module_;
  LLVMContext& context_;
  TypeWriter types_;
  FunctionCallee line_, enter_, leave_, variable_, call_;
  GlobalVariable* lines_ = nullptr;
  unsigned lineCount_ = 0;
};

struct SteppingPass : PassInfoMixin<SteppingPass> {
  PreservedAnalyses run(Module& module, ModuleAnalysisManager&) {
    std::vector<Function*> stepped;
    for (Function& function : module) {
      if (!function.isDeclaration() && Stepper::InMainFile(function.getSubprogram())) stepped.push_back(&function);
    }
    if (stepped.empty()) return PreservedAnalyses::all();
    std::vector<Stepper::Stops> stops;
    std::set<unsigned> lines;
    for (Function* function : stepped) {
      stops.push_back(Stepper::StopsOf(*function));
      for (const auto& stop : stops.back()) lines.insert(stop.second);
    }
    Stepper stepper(module);
    stepper.TellLines(lines);
    for (std::size_t index = 0; index < stepped.size(); ++index) stepper.Step(*stepped[index], stops[index]);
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
