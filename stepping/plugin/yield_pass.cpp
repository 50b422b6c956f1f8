// An LLVM pass (a clang plugin) for a program's own files, in its shipped
// module and its stepping build: the page stays live however long the
// program runs. At the head of each loop (every block that a retreating edge
// of the control flow reaches, so a loop made with goto too) and at the entry
// of each function that may call itself, a countdown is decremented; when it
// runs out, the program calls yield_to_page (stepping/web/yielding.js), which
// lets the page have its turn when a few milliseconds have passed and gives
// the next countdown. Run at the start of the pipeline, before the
// optimiser: a loop with no side effect of its own (`while (true) {}`) keeps
// this one and loops as written, instead of being deleted as undefined
// behaviour. A loop that the optimiser then finds ends within a few thousand
// passes and calls nothing has its checks taken out.
//
// A yield suspends the program (Asyncify), which needs every frame on the
// way to be instrumented; a shipped module ignores indirect calls for that,
// so no function whose address is taken gets a countdown, nor any function
// it reaches by direct calls in the same file.
#include <llvm/ADT/SmallString.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/Analysis/ScalarEvolution.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>
#include <llvm/IR/MDBuilder.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Passes/PassPlugin.h>
#include <llvm/Support/Path.h>
#include <llvm/Transforms/Utils/BasicBlockUtils.h>

#include "source_path.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace llvm;

namespace {

// The blocks that start a pass of a loop: those a retreating edge of a
// depth-first walk from the entry reaches. Every cycle has one.
std::set<BasicBlock*> LoopHeads(Function& function) {
  std::set<BasicBlock*> heads;
  std::set<BasicBlock*> seen;
  std::set<BasicBlock*> onPath;
  std::vector<std::pair<BasicBlock*, unsigned>> path;
  BasicBlock* entry = &function.getEntryBlock();
  path.emplace_back(entry, 0);
  seen.insert(entry);
  onPath.insert(entry);
  while (!path.empty()) {
    auto& [block, next] = path.back();
    Instruction* end = block->getTerminator();
    if (end == nullptr || next >= end->getNumSuccessors()) {
      onPath.erase(block);
      path.pop_back();
      continue;
    }
    BasicBlock* successor = end->getSuccessor(next++);
    if (onPath.count(successor) != 0) {
      heads.insert(successor);
    } else if (seen.insert(successor).second) {
      onPath.insert(successor);
      path.emplace_back(successor, 0);
    }
  }
  return heads;
}

// Functions that may be reached through a function pointer: their address is
// taken, or a function so reached calls them directly.
std::set<Function*> ReachedIndirectly(Module& module) {
  std::vector<Function*> todo;
  for (Function& function : module) {
    if (function.hasAddressTaken()) todo.push_back(&function);
  }
  std::set<Function*> reached(todo.begin(), todo.end());
  while (!todo.empty()) {
    Function* function = todo.back();
    todo.pop_back();
    for (Instruction& instruction : instructions(*function)) {
      auto* call = dyn_cast<CallBase>(&instruction);
      Function* callee = call != nullptr ? call->getCalledFunction() : nullptr;
      if (callee != nullptr && !callee->isDeclaration() && reached.insert(callee).second) todo.push_back(callee);
    }
  }
  return reached;
}

// The functions of the module that each calls directly.
std::map<Function*, std::set<Function*>> DirectCalls(Module& module) {
  std::map<Function*, std::set<Function*>> calls;
  for (Function& function : module) {
    if (function.isDeclaration()) continue;
    for (Instruction& instruction : instructions(function)) {
      auto* call = dyn_cast<CallBase>(&instruction);
      Function* callee = call != nullptr ? call->getCalledFunction() : nullptr;
      if (callee != nullptr && !callee->isDeclaration()) calls[&function].insert(callee);
    }
  }
  return calls;
}

// Whether a function may call itself, directly or through others: only such a
// function can run without end with no loop of its own. The rest need no
// countdown at their entry, and stay as they were where they have no loop.
bool CallsItself(Function* function, const std::map<Function*, std::set<Function*>>& calls) {
  std::set<Function*> seen;
  std::vector<Function*> todo{function};
  while (!todo.empty()) {
    Function* caller = todo.back();
    todo.pop_back();
    auto found = calls.find(caller);
    if (found == calls.end()) continue;
    for (Function* callee : found->second) {
      if (callee == function) return true;
      if (seen.insert(callee).second) todo.push_back(callee);
    }
  }
  return false;
}

// Whether a function is of the program's own files: the folder of the file
// compiled, its headers included, not the run-time layers' or the standard
// library's headers. Known from the line tables the build compiles the
// program with (they do not reach the module); without them, every function is.
bool OwnCode(const Function& function) {
  const DISubprogram* subprogram = function.getSubprogram();
  if (subprogram == nullptr || subprogram->getUnit() == nullptr) return true;
  return sys::path::parent_path(PathOf(subprogram->getFile())) ==
         sys::path::parent_path(PathOf(subprogram->getUnit()->getFile()));
}

// What marks the branch of each countdown's check.
constexpr const char* kCheck = "yield.check";

struct YieldPass : PassInfoMixin<YieldPass> {
  PreservedAnalyses run(Module& module, ModuleAnalysisManager& /*analyses*/) {
    LLVMContext& context = module.getContext();
    Type* number = Type::getInt32Ty(context);
    const std::set<Function*> indirect = ReachedIndirectly(module);
    std::vector<Function*> functions;
    for (Function& function : module) {
      if (function.isDeclaration() || function.hasAvailableExternallyLinkage() || !OwnCode(function) ||
          indirect.count(&function) != 0 || function.hasFnAttribute(Attribute::Naked)) {
        continue;
      }
      functions.push_back(&function);
    }
    if (functions.empty()) return PreservedAnalyses::all();
    // Zero: the first check asks the page for the first countdown.
    auto* countdown = new GlobalVariable(module, number, false, GlobalValue::InternalLinkage,
                                         ConstantInt::get(number, 0), "yield_countdown");
    FunctionCallee yieldToPage = module.getOrInsertFunction("yield_to_page", FunctionType::get(number, false));
    MDNode* rarely = MDBuilder(context).createBranchWeights(1, 4096);
    const auto calls = DirectCalls(module);
    for (Function* function : functions) {
      std::set<BasicBlock*> heads = LoopHeads(*function);
      if (CallsItself(function, calls)) heads.insert(&function->getEntryBlock());
      for (BasicBlock* head : heads) {
        if (head->isEHPad()) continue;
        Instruction* first = &*head->getFirstInsertionPt();
        // The entry block keeps its allocas, which the optimiser turns into registers only there.
        while (isa<AllocaInst>(first)) first = first->getNextNode();
        IRBuilder<> builder(first);
        Value* left = builder.CreateSub(builder.CreateLoad(number, countdown), ConstantInt::get(number, 1));
        builder.CreateStore(left, countdown);
        Value* due = builder.CreateICmpSLE(left, ConstantInt::get(number, 0));
        Instruction* then = SplitBlockAndInsertIfThen(due, first, false, rarely);
        then->getParent()->getSinglePredecessor()->getTerminator()->setMetadata(kCheck, MDNode::get(context, {}));
        IRBuilder<> asking(then);
        asking.CreateStore(asking.CreateCall(yieldToPage), countdown);
      }
    }
    return PreservedAnalyses::none();
  }
};

// Once the optimiser knows the loops: an innermost loop that makes no call and
// runs at most so many passes, as its count says (Kestrune's fill loop,
// 1000), ends soon by itself: its checks and its counting are taken out.
struct BoundedLoopsPass : PassInfoMixin<BoundedLoopsPass> {
  static constexpr unsigned kMostPasses = 1U << 16;

  static bool Calls(const Loop& loop) {
    for (const BasicBlock* block : loop.blocks()) {
      for (const Instruction& instruction : *block) {
        const auto* call = dyn_cast<CallBase>(&instruction);
        if (call == nullptr || isa<IntrinsicInst>(call)) continue;
        const Function* callee = call->getCalledFunction();
        if (callee == nullptr || callee->getName() != "yield_to_page") return true;
      }
    }
    return false;
  }

  PreservedAnalyses run(Function& function, FunctionAnalysisManager& analyses) {
    auto& loops = analyses.getResult<LoopAnalysis>(function);
    auto& evolution = analyses.getResult<ScalarEvolutionAnalysis>(function);
    bool changed = false;
    for (Loop* loop : loops.getLoopsInPreorder()) {
      const unsigned passes = evolution.getSmallConstantMaxTripCount(loop);
      // Only an innermost loop: an outer loop's count says nothing of the loops inside it.
      if (!loop->isInnermost() || passes == 0 || passes > kMostPasses || Calls(*loop)) continue;
      std::vector<StoreInst*> counting;
      for (BasicBlock* block : loop->blocks()) {
        for (Instruction& instruction : *block) {
          auto* store = dyn_cast<StoreInst>(&instruction);
          if (store != nullptr && store->getPointerOperand()->getName() == "yield_countdown") counting.push_back(store);
        }
        auto* branch = dyn_cast<BranchInst>(block->getTerminator());
        if (branch == nullptr || !branch->isConditional() || branch->getMetadata(kCheck) == nullptr) continue;
        branch->setCondition(ConstantInt::getFalse(function.getContext()));
        branch->setMetadata(kCheck, nullptr);
        changed = true;
      }
      // The countdown is not counted in it either (what computed it is left to the optimiser).
      for (StoreInst* store : counting) store->eraseFromParent();
      changed = changed || !counting.empty();
    }
    return changed ? PreservedAnalyses::none() : PreservedAnalyses::all();
  }
};

}  // namespace

extern "C" LLVM_ATTRIBUTE_WEAK PassPluginLibraryInfo llvmGetPassPluginInfo() {
  return {LLVM_PLUGIN_API_VERSION, "yield", "1", [](PassBuilder& builder) {
            builder.registerPipelineStartEPCallback(
                [](ModulePassManager& passes, OptimizationLevel) { passes.addPass(YieldPass()); });
            builder.registerScalarOptimizerLateEPCallback(
                [](FunctionPassManager& passes, OptimizationLevel) { passes.addPass(BoundedLoopsPass()); });
          }};
}
