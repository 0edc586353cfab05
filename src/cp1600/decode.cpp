// The decoder: classifies an opcode into one of the twelve formats, picks the
// handler specialised for the operation and addressing form, pre-decodes the
// operands into the address's record and installs the handler in the cache.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "op.h"

struct cp1600_instr_block_t {
    instr_t rec[16];
    cp1600_instr_block_t *next;
};

namespace {

// What a halted processor "executes" at the word that stopped it: nothing.
int32_t fn_stopped(instr_t *, cp1600_t *) {
    return CP1600_STOP_CYCLES;
}

// Records are handed out from the processor's blocks of sixteen and not
// returned before cp1600_free: once an address has a record, every later
// decode there reuses it. Null when no block can be had.
instr_t *get_instr(cp1600_t *cpu) {
    if (cpu->instr_left == 0) {
        auto *b = static_cast<cp1600_instr_block_t *>(calloc(1, sizeof(cp1600_instr_block_t)));
        if (!b) return nullptr;
        b->next = cpu->instr_blocks;
        cpu->instr_blocks = b;
        cpu->instr_left = 16;
    }
    return &cpu->instr_blocks->rec[16 - cpu->instr_left--];
}

bool block_cacheable(const cp1600_t *cpu, uint32_t addr) {
    const uint32_t k = (addr & 0xFFFF) >> 4;
    return (cpu->cacheable[k >> 5] >> (k & 31)) & 1;
}

} // namespace

void cp1600_free(cp1600_t *cpu) {
    while (cpu->instr_blocks) {
        cp1600_instr_block_t *next = cpu->instr_blocks->next;
        free(cpu->instr_blocks);
        cpu->instr_blocks = next;
    }
    cpu->instr_left = 0;
    std::fill(std::begin(cpu->instr), std::end(cpu->instr), nullptr);
    std::fill(std::begin(cpu->execute), std::end(cpu->execute), fn_decode);
}

const uint8_t cp1600_words[CP1600_FMT_COUNT] = {1, 1, 3, 1, 1, 1, 1, 1, 2, 2, 1, 2};

const cp1600_dec_t cp1600_decoders[CP1600_FMT_COUNT] = {
    dec_impl_1op_a, dec_impl_1op_b, dec_jump,    dec_reg_1op, dec_gswd,    dec_nop_sin,
    dec_rot_1op,    dec_reg_2op,    dec_cond_br, dec_dir_2op, dec_ind_2op, dec_imm_2op,
};

const cp1600_ins_t fn_impl_1op_a[4] = {fn_HLT, fn_SDBD, fn_EIS, fn_DIS};
const cp1600_ins_t fn_impl_1op_b[4] = {fn_invalid, fn_TCI, fn_CLRC, fn_SETC};
const cp1600_ins_t fn_reg_1op[8] = {fn_invalid, fn_INCR_r, fn_DECR_r,  fn_COMR_r,
                                    fn_NEGR_r,  fn_ADCR_r, fn_invalid, fn_RSWD_r};
const cp1600_ins_t fn_rot_1op[16] = {
    fn_SWAP1_r, fn_SWAP2_r, fn_SLL1_r, fn_SLL2_r, fn_RLC1_r, fn_RLC2_r, fn_SLLC1_r, fn_SLLC2_r,
    fn_SLR1_r,  fn_SLR2_r,  fn_SAR1_r, fn_SAR2_r, fn_RRC1_r, fn_RRC2_r, fn_SARC1_r, fn_SARC2_r,
};

#define INV4 fn_invalid, fn_invalid, fn_invalid, fn_invalid
const cp1600_ins_t fn_reg_2op[32] = {
    INV4,                                        // op 0: not a register two-operand opcode
    INV4,                                        // op 1: not a register two-operand opcode
    fn_MOV_rr, fn_MOV_pr, fn_MOV_rp, fn_TST_rr,  //
    fn_ADD_rr, fn_ADD_pr, fn_ADD_rp, fn_invalid, //
    fn_SUB_rr, fn_SUB_pr, fn_SUB_rp, fn_invalid, //
    fn_CMP_rr, fn_CMP_pr, fn_CMP_rp, fn_invalid, //
    fn_AND_rr, fn_AND_pr, fn_AND_rp, fn_invalid, //
    fn_XOR_rr, fn_XOR_pr, fn_XOR_rp, fn_invalid, //
};

const cp1600_ins_t fn_cond_br[32] = {
    fn_B_i,    fn_BC_i,   fn_BOV_i,  fn_BPL_i,  fn_BEQ_i,  fn_BLT_i,  fn_BLE_i,  fn_BUSC_i,
    fn_NOPP_i, fn_BNC_i,  fn_BNOV_i, fn_BMI_i,  fn_BNEQ_i, fn_BGE_i,  fn_BGT_i,  fn_BESC_i,
    fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i,
    fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i, fn_BEXT_i,
};

const cp1600_ins_t fn_dir_2op[8] = {fn_invalid, fn_MVO_dr, fn_MVI_dr, fn_ADD_dr,
                                    fn_SUB_dr,  fn_CMP_dr, fn_AND_dr, fn_XOR_dr};

// Per operation: R1-R3, R4-R5, R6, unused; then the same after SDBD.
#define IND(op)                                                                                    \
    fn_##op##_nr, fn_##op##_Nr, fn_##op##_Sr, fn_invalid, fn_##op##_mr, fn_##op##_Mr,              \
        fn_##op##_Sr, fn_invalid
const cp1600_ins_t fn_ind_2op[64] = {
    INV4,      INV4, // op 0: not an indirect opcode
    fn_MVO_nr, fn_MVO_Nr, fn_MVO_Nr, fn_invalid, fn_MVO_mr, fn_MVO_Mr, fn_MVO_Mr, fn_invalid, //
    IND(MVI),                                                                                 //
    IND(ADD),                                                                                 //
    IND(SUB),                                                                                 //
    IND(CMP),                                                                                 //
    IND(AND),                                                                                 //
    IND(XOR),                                                                                 //
};
#undef IND

#define IMM(op) fn_##op##_Ir, fn_##op##_ir
const cp1600_ins_t fn_imm_2op[16] = {
    fn_invalid, fn_invalid, IMM(MVO), IMM(MVI), IMM(ADD), IMM(SUB), IMM(CMP), IMM(AND), IMM(XOR),
};
#undef IMM
#undef INV4

cp1600_ins_t dec_impl_1op_a(instr_t *instr, int) {
    return fn_impl_1op_a[instr->f0 & 3];
}

cp1600_ins_t dec_impl_1op_b(instr_t *instr, int) {
    return fn_impl_1op_b[instr->f0 & 3];
}

// J/JSR: the second word holds the return register (3 = none), the upper
// six address bits and the interrupt mode; the third the low ten bits.
cp1600_ins_t dec_jump(instr_t *instr, int) {
    const uint16_t w1 = instr->f2;
    const uint32_t w2 = instr->f4;
    const unsigned r = (w1 >> 8) & 3;
    instr->f0 = static_cast<uint16_t>(((w1 >> 2) & 0x3F) << 10 | (w2 & 0x3FF));
    instr->f1 = w1 & 3;
    instr->f2 = static_cast<uint16_t>(r + 4);
    return r == 3 ? fn_J_i : fn_JSR_ir;
}

cp1600_ins_t dec_reg_1op(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    instr->f2 = w & 7;
    return fn_reg_1op[(w >> 3) & 7];
}

cp1600_ins_t dec_gswd(instr_t *instr, int) {
    instr->f2 = instr->f0 & 3;
    return fn_GSWD_r;
}

cp1600_ins_t dec_nop_sin(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    instr->f0 = w & 1;
    return w & 2 ? fn_SIN_i : fn_NOP_i;
}

cp1600_ins_t dec_rot_1op(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    instr->f2 = w & 3;
    return fn_rot_1op[(w >> 2) & 15];
}

cp1600_ins_t dec_reg_2op(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    const unsigned op = (w >> 6) & 7;
    const unsigned s = (w >> 3) & 7;
    const unsigned d = w & 7;
    instr->f2 = static_cast<uint16_t>(s);
    instr->f3 = static_cast<uint16_t>(d);
    unsigned form = 0;
    if (op == 2 && s == d && s != 7)
        form = 3;
    else if (s == 7)
        form = 1;
    else if (d == 7)
        form = 2;
    return fn_reg_2op[op << 2 | form];
}

// The displacement counts from the word after the branch; a backward branch
// stores its ones' complement, landing at address + 1 - second word.
cp1600_ins_t dec_cond_br(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    const uint16_t w1 = instr->f2;
    const uint16_t disp = w & 0x20 ? static_cast<uint16_t>(~w1) : w1;
    instr->f0 = static_cast<uint16_t>(instr->address + 2 + disp);
    instr->f1 = w & 0xF;
    return fn_cond_br[w & 0x1F];
}

cp1600_ins_t dec_dir_2op(instr_t *instr, int) {
    const uint16_t w = instr->f0;
    instr->f0 = instr->f2;
    instr->f2 = w & 7;
    return fn_dir_2op[(w >> 6) & 7];
}

cp1600_ins_t dec_ind_2op(instr_t *instr, int dbd) {
    const uint16_t w = instr->f0;
    const unsigned m = (w >> 3) & 7;
    const unsigned kind = m <= 3 ? 0 : m <= 5 ? 1 : 2;
    instr->f2 = static_cast<uint16_t>(m);
    instr->f3 = w & 7;
    return fn_ind_2op[((w >> 6) & 7) << 3 | (dbd ? 4u : 0u) | kind];
}

cp1600_ins_t dec_imm_2op(instr_t *instr, int dbd) {
    const uint16_t w = instr->f0;
    const uint16_t w1 = instr->f2;
    instr->f0 = w1;
    instr->f1 = static_cast<uint16_t>((w1 & 0xFF) | (instr->f4 & 0xFF) << 8);
    instr->f2 = w & 7;
    return fn_imm_2op[((w >> 6) & 7) << 1 | (dbd ? 1u : 0u)];
}

namespace {

cp1600_ins_t cp1600_weeds(cp1600_t *cpu, uint16_t pc, uint16_t w) {
    char message[64], report[128];
    snprintf(message, sizeof message, "CPU off in the weeds @ PC == %.4x, w = %.4x", pc, w);
    snprintf(report, sizeof report, "%s\ninstruction count: %lld\n", message,
             static_cast<long long>(cpu->tot_instr));
    cp1600_stop(cpu, {message, report, false});
    return fn_stopped;
}

cp1600_ins_t cp1600_out_of_memory(cp1600_t *cpu) {
    cp1600_stop(cpu, {"Out of memory in get_instr!!", "Out of memory in get_instr!!\n", true});
    return fn_stopped;
}

// Only the indirect and immediate forms have a double-byte variant, so only
// their decode needs the word before the instruction; looking at it is a
// peek, which no device answers with a side effect.
bool cp1600_follows_sdbd(cp1600_t *cpu, uint16_t pc, unsigned format) {
    if (format != CP1600_FMT_IND_2OP && format != CP1600_FMT_IMM_2OP) return false;
    if (cpu->D != 0) return true;
    const uint32_t prev =
        periph_peek(cpu->periph.bus, &cpu->periph, static_cast<uint16_t>(pc - 1), 0xFFFF);
    return (prev & 0xFFFF) == 0x0001;
}

// Later words are fetched with R7 pointing at them, as the processor does.
uint16_t cp1600_fetch(cp1600_t *cpu, uint16_t addr) {
    cpu->r[7] = addr;
    return static_cast<uint16_t>(periph_read(cpu->periph.bus, &cpu->periph, addr, 0xFFFF));
}

} // namespace

cp1600_ins_t cp1600_decode(cp1600_t *cpu, uint16_t pc, int *len) {
    instr_t *instr = cpu->instr[pc];
    if (!instr) instr = cpu->instr[pc] = get_instr(cpu);
    if (!instr) {
        *len = 1;
        return cp1600_out_of_memory(cpu);
    }
    instr->address = pc;

    const auto w = static_cast<uint16_t>(periph_read(cpu->periph.bus, &cpu->periph, pc, 0xFFFF));
    if (w & 0xFC00) {
        *len = 1;
        return cp1600_weeds(cpu, pc, w);
    }

    const unsigned format = cp1600_class[w];
    const bool dbd = cp1600_follows_sdbd(cpu, pc, format);
    const int n = cp1600_words[format] + (format == CP1600_FMT_IMM_2OP && dbd ? 1 : 0);
    *len = n;
    instr->f0 = w;
    instr->f1 = 0;
    instr->f2 = 0;
    instr->f3 = 0;
    instr->f4 = 0;
    // The words go straight into the record: nothing but the format and
    // the double-byte state stays live across the bus calls.
    if (n > 1) {
        const uint16_t r7 = cpu->r[7];
        instr->f2 = cp1600_fetch(cpu, static_cast<uint16_t>(pc + 1));
        if (n > 2) instr->f4 = cp1600_fetch(cpu, static_cast<uint16_t>(pc + 2));
        cpu->r[7] = r7;
    }
    return cp1600_decoders[format](instr, dbd);
}

// The handler is installed before it runs, so that an instruction that
// overwrites one of its own words leaves the decoder in place (the snoop
// resets the entry during the write) instead of a stale decode.
int32_t fn_decode(instr_t *instr, cp1600_t *cpu) {
    const uint16_t pc = cpu->r[7];
    // A write to code, or a load, put the decoder back where the debugger
    // had its own entry.
    if (cpu->traced) return (cpu->execute[pc] = fn_debug)(instr, cpu);
    if (cpu->bp_map && (cpu->bp_map[pc >> 5] >> (pc & 31) & 1))
        return (cpu->execute[pc] = fn_break)(instr, cpu);
    int n = 0;
    const cp1600_ins_t handler = cp1600_decode(cpu, pc, &n);
    if (cpu->halted) return handler(cpu->instr[pc], cpu);
    if (block_cacheable(cpu, pc) && block_cacheable(cpu, pc + n - 1))
        cp1600_install(cpu, pc, handler);
    return handler(cpu->instr[pc], cpu);
}
