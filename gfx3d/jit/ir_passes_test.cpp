// The optimiser's passes on small programs written out here, and on the worked program of a
// depth-tested luminance fill; whole programs are also run by the interpreter against the
// programs as built.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/jit/ir.h"
#include "gfx3d/jit/ir_interpreter.h"
#include "gfx3d/jit/ir_passes.h"
#include "gfx3d/jit/pipeline_key.h"
#include "gfx3d/jit/pixel_program_builder.h"

namespace {

// These are register numbers from the hard range, 22, 23 and 24, below kFirstVirtual (37). The
// cases on spill code use them because those passes run after registers have been assigned, while
// the simplify and legalise cases name program registers directly.
constexpr int R1 = kHardR1, R2 = kHardR1 + 1, R3 = kHardR1 + 2;

// One formatted instruction per line. Programs are compared in this form rather than word by word,
// so a failing expectation prints two readable listings.
std::string text(const std::uint32_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ir_format(p[i]) + "\n";
  return s;
}

std::string text(const std::vector<std::uint32_t>& p) { return text(p.data(), static_cast<int>(p.size())); }

// Fills in the program and its length only. block_count stays 0 and the blocks keep their defaults
// until a pass that works out the flow has run. The copy goes into an array of kProgramWords, so
// the program must be no longer than that.
CompileContext context_of(const std::vector<std::uint32_t>& p) {
  CompileContext c;
  std::copy(p.begin(), p.end(), c.program.begin());
  c.length = static_cast<int>(p.size());
  return c;
}

// Selects the one pass a case runs. The order here has no meaning, but a new value also needs its
// own branch in the switch below, or its case would compare an unprocessed program.
enum class Pass { kSimplify, kLegalise, kRedundantLoads, kDeadStores, kAdvance, kHoist };

// The input and the exact program expected after the pass and compaction. The text in what names
// the case in failure messages, since all cases share one test body.
struct PassCase {
  const char* what;
  Pass pass;
  std::vector<std::uint32_t> in, want;
};

// Each case gets a fresh context and goes through flow analysis, register contents, its one pass
// and compaction, then a text comparison. Running one pass at a time ties a difference to that
// pass and not to an interaction between several.
TEST(IrPasses, EachPassOnSmallPrograms) {
  // Destinations come first: LS names the hard register and then the home word, SS the home word
  // and then the hard register. In the join case both paths to label 4 carry REG_X in R1, but only
  // the fall-through path loads R2, so the second load of R1 goes and that of R2 stays. In the
  // refused hoist, block 7 stores through R1 without loading it, so a load of R1 placed before the
  // branch would destroy a value still needed there.
  const std::vector<PassCase> cases = {
      {"a depth store alone is kept, the dead colour work around it goes", Pass::kSimplify,
       {ir(IR_LABEL, 0), ir(IR_LSR, REG_TMP1, REG_VAL, REG_C_15), ir(IR_LSR, REG_FRAGMENT, (REG_VAL + 4), REG_C_16),
        ir(IR_S_W, REG_DB, REG_X, REG_TMP1), ir(IR_EOP)},
       {ir(IR_LABEL, 0), ir(IR_LSR, REG_TMP1, REG_VAL, REG_C_15), ir(IR_S_W, REG_DB, REG_X, REG_TMP1), ir(IR_EOP)}},
      {"no store at all leaves one EOP", Pass::kSimplify,
       {ir(IR_LABEL, 0), ir(IR_LSR, REG_TMP1, REG_VAL, REG_C_15), ir(IR_L_B_U, REG_TMP0, REG_DB, REG_X),
        ir(IR_CB_GE_U, 3, REG_TMP1, REG_TMP0), ir(IR_LABEL, 3), ir(IR_EOP)},
       {ir(IR_EOP)}},
      {"an ADD of c_0 becomes a copy, and the copy is read through", Pass::kSimplify,
       {ir(IR_ADD, REG_TMP0, REG_C_0, REG_X), ir(IR_S_B, REG_FB, REG_TMP0, REG_TMP0), ir(IR_EOP)},
       {ir(IR_S_B, REG_FB, REG_X, REG_X), ir(IR_EOP)}},
      {"a copy is read through only until its source changes", Pass::kSimplify,
       {ir(IR_MOV, REG_TMP0, REG_X), ir(IR_ADD, REG_X, REG_X, REG_C_1), ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)},
       {ir(IR_MOV, REG_TMP0, REG_X), ir(IR_ADD, REG_X, REG_X, REG_C_1), ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)}},
      {"a value overwritten before it is read is not computed", Pass::kSimplify,
       {ir(IR_LSR, REG_TMP0, REG_VAL, REG_C_8), ir(IR_LSR, REG_TMP0, REG_VAL, REG_C_16),
        ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)},
       {ir(IR_LSR, REG_TMP0, REG_VAL, REG_C_16), ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)}},
      {"a value read by a later block is kept", Pass::kSimplify,
       {ir(IR_LSR, REG_TMP0, REG_VAL, REG_C_8), ir(IR_CB_EQ, 5, REG_X, REG_XEND), ir(IR_LABEL, 5),
        ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)},
       {ir(IR_LSR, REG_TMP0, REG_VAL, REG_C_8), ir(IR_CB_EQ, 5, REG_X, REG_XEND), ir(IR_LABEL, 5),
        ir(IR_S_B, REG_FB, REG_X, REG_TMP0), ir(IR_EOP)}},
      {"constants of branches and loads go through fixreg, those of ALU operations stay", Pass::kLegalise,
       {ir(IR_L_W_S, REG_X, REG_SCANLINE, REG_C_1), ir(IR_ADD, REG_X, REG_X, REG_C_1),
        ir(IR_CB_LT_S, 2, REG_X, REG_C_0), ir(IR_LABEL, 2), ir(IR_EOP)},
       {ir(IR_MOV, REG_FIXREG, REG_C_1), ir(IR_L_W_S, REG_X, REG_SCANLINE, REG_FIXREG), ir(IR_ADD, REG_X, REG_X, REG_C_1),
        ir(IR_MOV, REG_FIXREG, REG_C_0), ir(IR_CB_LT_S, 2, REG_X, REG_FIXREG), ir(IR_LABEL, 2), ir(IR_EOP)}},
      {"a load of what the register holds already goes", Pass::kRedundantLoads,
       {ir(IR_LS, R1, REG_X), ir(IR_LS, R2, REG_FB), ir(IR_LS, R1, REG_X), ir(IR_S_B, R2, R1, R1), ir(IR_EOP)},
       {ir(IR_LS, R1, REG_X), ir(IR_LS, R2, REG_FB), ir(IR_S_B, R2, R1, R1), ir(IR_EOP)}},
      {"a load after the register changed stays", Pass::kRedundantLoads,
       {ir(IR_LS, R1, REG_X), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_LS, R1, REG_X), ir(IR_EOP)},
       {ir(IR_LS, R1, REG_X), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_LS, R1, REG_X), ir(IR_EOP)}},
      {"a load after another register was stored to the home stays", Pass::kRedundantLoads,
       {ir(IR_LS, R1, REG_X), ir(IR_LS, R2, REG_FB), ir(IR_SS, REG_X, R2), ir(IR_LS, R1, REG_X), ir(IR_EOP)},
       {ir(IR_LS, R1, REG_X), ir(IR_LS, R2, REG_FB), ir(IR_SS, REG_X, R2), ir(IR_LS, R1, REG_X), ir(IR_EOP)}},
      {"contents agreed by both predecessors reach the join", Pass::kRedundantLoads,
       {ir(IR_LS, R1, REG_X), ir(IR_CB_EQ, 4, R1, R1), ir(IR_LS, R2, REG_FB), ir(IR_LABEL, 4), ir(IR_LS, R1, REG_X),
        ir(IR_LS, R2, REG_FB), ir(IR_EOP)},
       {ir(IR_LS, R1, REG_X), ir(IR_CB_EQ, 4, R1, R1), ir(IR_LS, R2, REG_FB), ir(IR_LABEL, 4), ir(IR_LS, R2, REG_FB),
        ir(IR_EOP)}},
      {"a store nothing loads again goes; one loaded in a later block stays", Pass::kDeadStores,
       {ir(IR_LS, R1, REG_X), ir(IR_SS, REG_TMP0, R1), ir(IR_SS, REG_XEND, R1), ir(IR_BRA, 6), ir(IR_LABEL, 6),
        ir(IR_LS, R2, REG_XEND), ir(IR_EOP)},
       {ir(IR_LS, R1, REG_X), ir(IR_SS, REG_XEND, R1), ir(IR_BRA, 6), ir(IR_LABEL, 6), ir(IR_LS, R2, REG_XEND),
        ir(IR_EOP)}},
      {"a store loaded again round a loop stays", Pass::kDeadStores,
       {ir(IR_LABEL, 2), ir(IR_LS, R1, REG_X), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_SS, REG_X, R1),
        ir(IR_CB_LT_S, 2, R1, R2), ir(IR_EOP)},
       {ir(IR_LABEL, 2), ir(IR_LS, R1, REG_X), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_SS, REG_X, R1),
        ir(IR_CB_LT_S, 2, R1, R2), ir(IR_EOP)}},
      {"spill instructions move up past what they do not depend on, not past a label", Pass::kAdvance,
       {ir(IR_LABEL, 2), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_LS, R2, REG_FB), ir(IR_ADD, R3, R3, R2),
        ir(IR_SS, REG_X, R1), ir(IR_EOP)},
       {ir(IR_LABEL, 2), ir(IR_LS, R2, REG_FB), ir(IR_ADD, R1, R1, REG_C_1), ir(IR_SS, REG_X, R1),
        ir(IR_ADD, R3, R3, R2), ir(IR_EOP)}},
      {"a load at a loop's head whose value survives the loop moves into the block before it", Pass::kHoist,
       {ir(IR_LABEL, 0), ir(IR_DBG), ir(IR_LABEL, 2), ir(IR_LS, R1, REG_FB), ir(IR_S_B, R1, R2, R2),
        ir(IR_CB_LT_S, 2, R2, R3), ir(IR_EOP)},
       {ir(IR_LABEL, 0), ir(IR_DBG), ir(IR_LS, R1, REG_FB), ir(IR_LABEL, 2), ir(IR_S_B, R1, R2, R2),
        ir(IR_CB_LT_S, 2, R2, R3), ir(IR_EOP)}},
      {"no hoist when the other successor of the predecessor needs the register", Pass::kHoist,
       {ir(IR_LABEL, 0), ir(IR_CB_EQ, 7, R2, R3), ir(IR_LABEL, 2), ir(IR_LS, R1, REG_FB), ir(IR_S_B, R1, R2, R2),
        ir(IR_CB_LT_S, 2, R2, R3), ir(IR_LABEL, 7), ir(IR_S_B, R1, R2, R2), ir(IR_EOP)},
       {ir(IR_LABEL, 0), ir(IR_CB_EQ, 7, R2, R3), ir(IR_LABEL, 2), ir(IR_LS, R1, REG_FB), ir(IR_S_B, R1, R2, R2),
        ir(IR_CB_LT_S, 2, R2, R3), ir(IR_LABEL, 7), ir(IR_S_B, R1, R2, R2), ir(IR_EOP)}},
  };
  for (const PassCase& t : cases) {
    CompileContext c = context_of(t.in);
    // The passes work on blocks, so this comes before them. It returns false when a structural
    // limit is passed, and the assertion then ends the whole test, leaving later cases unrun.
    ASSERT_TRUE(analyse_flow(c)) << t.what;
    // Facts must cross block borders for the join case: the load it drops stands in a different
    // block from the one that makes it unnecessary.
    propagate_register_contents(c);
    // Only simplification and legalisation have their result asserted. The bool results of the
    // redundant-load, dead-store and hoist passes are ignored, and the comparison of the programs
    // decides.
    switch (t.pass) {
      case Pass::kSimplify: ASSERT_TRUE(simplify_program(c)) << t.what; break;
      case Pass::kLegalise: ASSERT_TRUE(legalise_constant_operands(c)) << t.what; break;
      case Pass::kRedundantLoads: remove_redundant_spill_loads(c); break;
      case Pass::kDeadStores: remove_dead_spill_stores(c); break;
      case Pass::kAdvance: advance_spill_instructions(c); break;
      case Pass::kHoist: hoist_spill_loads(c); break;
    }
    // Compacting first makes the comparison independent of whether a pass closes the gaps left by
    // removed instructions itself.
    compact_program(c);
    // An expectation, not an assertion, so one wrong case does not hide the results of those after
    // it.
    EXPECT_EQ(text(c.program.data(), c.length), text(t.want)) << t.what;
  }
}

// Builds a real pixel program from GL state for an 8 by 4 luminance target with the depth test on.
// Each test gets a new fixture, so one may let the compiler overwrite p_ without affecting the
// others.
class WorkedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context lives in memory_, which the fixture owns, so this comes before the other GL
    // calls, and TearDown releases the context while that memory still exists.
    glContextInit(memory_.data(), memory_.size());
    glTargetSize(GL_LUMINANCE8, kW, kH);
    // The last argument is the size of a row in bytes: 8 one-byte pixels give 8 here, and 8
    // two-byte depth values give 16 below.
    glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, colour_.data(), kW);
    glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth_.data(), 2 * kW);
    glEnable(GL_DEPTH_TEST);
    // The builder receives nothing but its output buffer, so the program depends on state set
    // beforehand. The key is therefore derived after the last state change and before the build.
    derive_pipeline_key();
    n_ = build_pixel_program(p_.data());
  }
  void TearDown() override { glContextRelease(); }
  static constexpr int kW = 8, kH = 4;
  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
  std::array<std::uint8_t, kW * kH> colour_{};
  std::array<std::uint16_t, kW * kH> depth_{};
  std::array<std::uint32_t, kProgramWords> p_{};
  int n_ = 0;
};

// Finds a block by comparing its first instruction with the complete label word, and returns -1 if
// none matches. Block starts must be up to date, so it is called after the passes; callers check
// the result before using it as an index.
int block_starting_with_label(const CompileContext& c, int label) {
  for (int b = 0; b < c.block_count; ++b)
    if (c.program[c.blocks[b].start] == ir(IR_LABEL, label)) return b;
  return -1;
}

// Checks the loop analysis and the allocator's use counts on the built program. No separate
// analyse_flow call is made: the context starts with no blocks, so the block data read below comes
// from the two passes themselves.
TEST_F(WorkedProgram, RowAndPixelLoopsWeighEightAndSixtyFour) {
  CompileContext c;
  std::copy(p_.begin(), p_.begin() + n_, c.program.begin());
  c.length = n_;
  ASSERT_TRUE(simplify_program(c));
  ASSERT_TRUE(legalise_constant_operands(c));
  const int row = block_starting_with_label(c, L_SCANLINE_LOOP), pixel = block_starting_with_label(c, L_PIXEL_LOOP);
  const int end = block_starting_with_label(c, L_PROGRAM_EPILOG);
  ASSERT_GE(row, 0);
  ASSERT_GE(pixel, 0);
  ASSERT_GE(end, 0);
  // Cost grows by a factor of 8 with each level of loop nesting: 1 outside, 8 in the row loop, 8 *
  // 8 = 64 in the pixel loop. The epilogue lies outside both loops and is back at 1.
  EXPECT_EQ(c.blocks[0].cost, 1);
  EXPECT_EQ(c.blocks[row].cost, 8);
  EXPECT_EQ(c.blocks[pixel].cost, 64);
  EXPECT_EQ(c.blocks[end].cost, 1);
  // The pixel loop's head is dominated by the row loop's head, and is its own successor.
  EXPECT_TRUE(c.blocks[pixel].dom & (1u << row));
  EXPECT_TRUE(c.blocks[pixel].all_succ & (1u << pixel));
  // The value is carried round the pixel loop, so it is live at the loop's head; once the epilogue
  // is reached nothing reads it any more.
  EXPECT_TRUE(c.blocks[pixel].live_in.test(REG_VAL));
  EXPECT_FALSE(c.blocks[end].live_in.test(REG_VAL));
  ASSERT_TRUE(allocate_registers(c));
  // z.val is used twice in the pixel loop, z.ref three times per row.
  EXPECT_GT(c.weighted[REG_VAL], c.weighted[REG_REF]);
  // A weight adds up the cost of the block for each use: three uses at cost 8 give 24, while two
  // uses at cost 64 already give REG_VAL 128.
  EXPECT_EQ(c.weighted[REG_REF], 3 * 8u);
}

// Compiles a hand-written loop, checks where the spill loads ended up, then interprets the
// original and the compiled program and compares their pixels. The first half would accept a
// misplaced or missing load that the second half catches.
TEST_F(WorkedProgram, TheLoopLoadsLeaveTheSmallPixelLoop) {
  // A pixel loop of four values: with seven registers nothing needs loading inside it.
  const std::vector<std::uint32_t> loop = {
      ir(IR_LABEL, L_PROGRAM_PROLOG), ir(IR_L_W_S, REG_X, REG_SCANLINE, REG_C_1), ir(IR_SUB, REG_X, REG_C_0, REG_X),
      ir(IR_ADD, REG_FB, REG_FRAMEBUFFER, REG_C_8), ir(IR_DBG), ir(IR_LABEL, L_PIXEL_LOOP),
      ir(IR_S_B, REG_FB, REG_X, (REG_VAL + 4)), ir(IR_ADD, (REG_VAL + 4), (REG_VAL + 4), REG_C_7), ir(IR_ADD, REG_X, REG_X, REG_C_1),
      ir(IR_CB_LT_S, L_PIXEL_LOOP, REG_X, REG_C_0), ir(IR_LABEL, L_PROGRAM_EPILOG), ir(IR_EOP)};
  // Compilation rewrites its buffer in place, so it works on this copy and loop remains as the
  // reference for the interpreter.
  std::array<std::uint32_t, kProgramWords> q{};
  std::copy(loop.begin(), loop.end(), q.begin());
  std::array<std::uint16_t, kProgramWords> masks{};
  const int m = compile_pixel_program(q.data(), static_cast<int>(loop.size()), masks.data());
  ASSERT_GT(m, 0);
  const std::string out = text(q.data(), m);
  // head and tail bracket the pixel loop, from its label to its closing branch, the program's only
  // CB_LT_S. Starting at -1 lets the assertions below notice if either has vanished.
  int head = -1, tail = -1, loads_before = 0;
  for (int i = 0; i < m; ++i) {
    if (q[i] == ir(IR_LABEL, L_PIXEL_LOOP)) head = i;
    if (ir_op(q[i]) == IR_CB_LT_S) tail = i;
    if (head < 0 && ir_op(q[i]) == IR_LS) ++loads_before;
  }
  ASSERT_GE(head, 0);
  ASSERT_GT(tail, head);
  for (int i = head; i <= tail; ++i) EXPECT_NE(ir_op(q[i]), IR_LS) << out;
  // REG_SCANLINE and REG_FRAMEBUFFER are set from outside the program and read before the loop, so
  // at least these two must be loaded there.
  EXPECT_GE(loads_before, 2) << out;

  // And the loop still draws what it did.
  static std::array<SpanEntry, 2> spans;
  // The program loads the 5 and negates it, so REG_X runs from -5 to -1. With REG_FB at
  // framebuffer + 8, the stores land on bytes 3 to 7.
  spans[0] = {2, 5};
  spans[1] = {0, 0};
  ProgramRegisterFile regs = gl_context().regs;
  regs.set_ptr(REG_SCANLINE, spans.data());
  regs.set_ptr(REG_FRAMEBUFFER, colour_.data());
  regs.set_word((REG_VAL + 4), 10);
  // Copied before the first run, so both runs start from the same registers whatever the first one
  // changes.
  ProgramRegisterFile other = regs;
  ASSERT_EQ(run_pixel_program(loop.data(), static_cast<int>(loop.size()), regs, 10000), IrRunStatus::kDone);
  const auto want = colour_;
  // Both runs draw into the same buffer. Without clearing it, a compiled program that drew nothing
  // would still match.
  colour_.fill(0);
  ASSERT_EQ(run_pixel_program(q.data(), m, other, 10000), IrRunStatus::kDone) << out;
  EXPECT_EQ(colour_, want) << out;
  // Fixed values show that the reference itself drew something: the stored value starts at 10 and
  // grows by 7 per pixel, giving 10, 17, 24, 31 and 38 in bytes 3 to 7.
  EXPECT_EQ(want[3], 10);
  EXPECT_EQ(want[7], 38);
}

// The hook is a plain function pointer with no user argument, so the text has to be kept in a
// global. Assigning to a string copies it, and nothing depends on how long the caller's buffer
// lives.
std::string g_listing;
void keep_listing(const char* text) { g_listing = text; }

TEST_F(WorkedProgram, TheListingReachesTheTraceHookOnlyWhenOneIsSet) {
  std::array<std::uint16_t, kProgramWords> masks{};
  g_listing.clear();
  set_pixel_listing_hook(keep_listing);
  const int m = compile_pixel_program(p_.data(), n_, masks.data());
  // The hook outlives the test object, so it is reset before the assertion, which could leave the
  // test early and keep it set for later tests.
  set_pixel_listing_hook(nullptr);
  ASSERT_GT(m, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // listing opens with the rule of 61 dashes and block 0's heading.
  EXPECT_EQ(g_listing.rfind(std::string(61, '-') + "\n; block #0, cost = 1, start = 0, length = ", 0), 0u) << g_listing;
  EXPECT_NE(g_listing.find("no predecessors, "), std::string::npos);
  EXPECT_NE(g_listing.find(", cost = 64, "), std::string::npos) << g_listing;
  EXPECT_NE(g_listing.find("load spills    = "), std::string::npos);
  EXPECT_NE(g_listing.find("store spills   = "), std::string::npos);
  EXPECT_NE(g_listing.find("hard regs used = "), std::string::npos);
  EXPECT_NE(g_listing.find("WORD PTR [R"), std::string::npos) << g_listing;
  g_listing.clear();
  // The first compilation overwrote p_, so the program is built again from the unchanged state;
  // its length is therefore still n_.
  std::array<std::uint32_t, kProgramWords> again{};
  build_pixel_program(again.data());
  compile_pixel_program(again.data(), n_, masks.data());
  EXPECT_TRUE(g_listing.empty());
}

}  // namespace
