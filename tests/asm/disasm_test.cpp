// The disassembler prints every instruction so that the assembler turns it
// back into the same words, and names addresses it has labels for.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "asm/asm.h"

namespace {

struct memory {
    std::map<uint16_t, uint16_t> words;
    asm_peeker_t peeker() const {
        return [this](uint16_t a) {
            auto it = words.find(a);
            return it == words.end() ? uint16_t{0} : it->second;
        };
    }
};

constexpr uint16_t at = 0x5000;

// Disassembles {w, w1, w2} at `at` and assembles the text again.
void expect_round_trip(uint16_t w, uint16_t w1, uint16_t w2, bool dbd) {
    memory mem;
    mem.words = {{at, w}, {at + 1, w1}, {at + 2, w2}};
    const asm_insn_t insn = asm_disassemble(mem.peeker(), at, dbd);
    SCOPED_TRACE(insn.text);
    // SDBD goes just before the instruction, as the processor sees it.
    const std::string src = std::string("ORG $") + (dbd ? "4FFF\nSDBD\n" : "5000\n") + insn.text;
    const asm_result_t res = asm_assemble(src, 0);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    std::vector<uint16_t> image = asm_image(res);
    if (dbd) image.erase(image.begin());
    ASSERT_EQ(image.size(), static_cast<size_t>(insn.len));
    for (int i = 0; i < insn.len; i++) EXPECT_EQ(image[i], mem.words[at + i]) << "word " << i;
}

TEST(Disasm, EveryOpcodeAssemblesBackToItsWords) {
    for (uint16_t w = 0; w < 0x400; w++) {
        SCOPED_TRACE(w);
        // NOP and SIN with bit 0 set are the same instructions as without.
        if (w == 0x035 || w == 0x037) continue;
        if (w == 0x004) {
            // Every return register and interrupt mode of the jump; mode 3
            // acts as 1 and is written as 1.
            for (uint16_t link = 0; link < 4; link++)
                for (uint16_t mode = 0; mode < 3; mode++)
                    expect_round_trip(w, static_cast<uint16_t>(link << 8 | 0x24 | mode), 0x345,
                                      false);
            continue;
        }
        expect_round_trip(w, 0x0123, 0x0345, false);
        // After SDBD an immediate's two words give a byte each.
        expect_round_trip(w, 0x0023, 0x0045, true);
    }
}

TEST(Disasm, TextLengthsAndNames) {
    struct ec {
        std::vector<uint16_t> words;
        bool dbd;
        const char *text;
        int len;
    };
    const ec cases[] = {
        {{0x02B8, 0x1234}, false, "MVII #$1234, R0", 2},
        {{0x02B8, 0x0034, 0x0012}, true, "MVII #$1234, R0", 3},
        {{0x0004, 0x0112, 0x0345}, false, "JSRD R5, $1345", 3},
        {{0x0004, 0x0150, 0x0010}, false, "JSR R5, sub", 3},
        {{0x0220, 0x0000}, false, "B loop", 2},
        {{0x0240, 0x0100}, false, "MVO R0, counter", 2},
        {{0x0275}, false, "PSHR R5", 1},
        {{0x02B7}, false, "PULR R7", 1},
        {{0x00AF}, false, "JR R5", 1},
        {{0x0097}, false, "JR R2", 1},
        {{0x009B}, false, "TSTR R3", 1},
        {{0x01C9}, false, "CLRR R1", 1},
        {{0x004A}, false, "SLL R2", 1},
        {{0x004E}, false, "SLL R2, 2", 1},
        {{0x0213, 0x0010}, false, "BEXT $5012, 3", 2},
        {{0x1234}, false, "DECLE $1234", 1},
    };
    const std::map<uint16_t, std::string> names = {
        {0x5001, "loop"}, {0x0100, "counter"}, {0x5010, "sub"}};
    const asm_namer_t namer = [&](uint16_t a) {
        auto it = names.find(a);
        return it == names.end() ? std::string() : it->second;
    };
    for (const ec &c : cases) {
        SCOPED_TRACE(c.text);
        memory mem;
        for (size_t i = 0; i < c.words.size(); i++)
            mem.words[static_cast<uint16_t>(at + i)] = c.words[i];
        const asm_insn_t insn = asm_disassemble(mem.peeker(), at, c.dbd, namer);
        EXPECT_EQ(insn.text, c.text);
        EXPECT_EQ(insn.len, c.len);
    }
}

} // namespace
