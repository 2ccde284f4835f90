// The probe shapes: each prints the probe's label (with the values, for the
// range probes) before the call, and looks at no answer of the library.
#include "UTVpqProbes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

// Packed arguments (several narrow values in one 32-bit word) are written
// field by field into the argument words, lowest byte first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "packed arguments assume little-endian words");

namespace utvpq {

// Every kind that draws uses exactly one rand(), so the number of draws depends on the fields and
// not on the values. A modulus must not be 0; Mod(14) gives 0 to 13. NO_DRAW and CUSTOM end in the
// default, which returns 0 and draws nothing.
int64_t DrawOne(const Draw& d) {
    switch (d.kind) {
    case FULL: return rand();
    case BYTE:
    case ONE_BYTE: return rand() & 0xFF;
    case HALF: return rand() & 0xFFFF;
    case MOD: return rand() % d.value;
    case CONST: return d.value;
    default: return 0;
    }
}

Probe::Probe(const uint32_t* sizes) {
    sizes_[0] = ARG_WORDS * 4;
    // The caller's array starts at block 1, hence the index b - 1. A size of 0 leaves the block
    // null, and RunStart then refuses to write to it.
    for (int b = 1; b < BLOCKS; ++b) sizes_[b] = sizes ? sizes[b - 1] : 0;
    for (int b = 0; b < BLOCKS; ++b)
        if (sizes_[b]) blocks_[b].reset(new uint8_t[sizes_[b]]());
}

uint32_t Probe::U32(int i) const {
    uint32_t w = 0;
    if (i >= 0 && i < ARG_WORDS) memcpy(&w, blocks_[0].get() + 4 * i, 4);
    return w;
}

namespace {

void Put(uint8_t* at, int width, int64_t v) {
    if (width == 1) {
        uint8_t b = static_cast<uint8_t>(v);
        memcpy(at, &b, 1);
    } else if (width == 2) {
        uint16_t h = static_cast<uint16_t>(v);
        memcpy(at, &h, 2);
    } else {
        uint32_t w = static_cast<uint32_t>(v);
        memcpy(at, &w, 4);
    }
}

// The bytes of a run, or null when the run does not lie inside its block.
uint8_t* RunStart(Probe& p, const Field& f) {
    uint8_t* base = p.Block(f.block);
    if (!base) return nullptr;
    if (f.width == 0) return base;
    // The sum is made in 64 bits so that it cannot wrap. A 4-byte field at offset 28 of a 32-byte
    // block ends at 32 and is accepted.
    uint64_t end = uint64_t(f.offset) + uint64_t(f.width) * f.count;
    return end <= p.Size(f.block) ? base + f.offset : nullptr;
}

void Write(Probe& p, const Field& f, int64_t v) {
    if (v == KEEP) return;
    uint8_t* at = RunStart(p, f);
    if (!at) return;
    if (f.width == 0) {
        memset(at, static_cast<uint8_t>(v), p.Size(f.block));
        return;
    }
    for (uint32_t k = 0; k < f.count; ++k) Put(at + k * f.width, f.width, v);
}

// CONST and ONE_BYTE go through Write, which puts one value into the whole run. The kinds after
// the switch draw again for each element, in ascending order, and do nothing for a width of 0.
void DrawField(Probe& p, const RecordRow& r, const Field& f) {
    switch (f.random.kind) {
    case NO_DRAW: return;
    case CUSTOM:
        if (r.draw) r.draw(p);
        return;
    case CONST:
    case ONE_BYTE: Write(p, f, DrawOne(f.random)); return;
    default: break;
    }
    uint8_t* at = RunStart(p, f);
    if (!at || f.width == 0) return;
    for (uint32_t k = 0; k < f.count; ++k) Put(at + k * f.width, f.width, DrawOne(f.random));
}

size_t Used(const Field* fields, size_t capacity) {
    size_t n = 0;
    while (n < capacity && fields[n].count) ++n;
    return n;
}

// "min value test : " followed by the row's suffix filled with the values.
void Say(const char* label, const char* suffix, const int64_t* v) {
    // Label and suffix together form the format, so a label must hold no percent sign. printf gets
    // three values whatever the suffix uses; surplus arguments are ignored.
    char format[160];
    snprintf(format, sizeof format, "%s%s", label, suffix);
    printf(format, int(v[0]), int(v[1]), int(v[2]));
}

void Take(const Values& from, int64_t* v) {
    for (int i = 0; i < 3; ++i) v[i] = from.v[i];
}

}  // namespace

int RunRepeat(const RepeatRow& r) {
    printf("No parameters need to be tested.\n");
    r.call();
    printf("boundary test : repeat call\n");
    r.call();
    return 0;
}

int RunNull(const NullRow& r) {
    printf("Null Pointer Check : %s = NULL\n", r.param);
    r.call();
    return 0;
}

int RunTwoPointer(const TwoPointerRow& r) {
    Probe p(r.sizes);
    printf("Null Pointer Check\n");
    for (uint8_t mask : r.calls) {
        p.nulls = mask;
        r.call(p);
    }
    return 0;
}

int RunRange(const RangeRow& r) {
    if (r.seed) hvqp::os::SeedRandom();
    int64_t v[3];
    Take(r.min, v);
    Say("min value test : ", r.suffix, v);
    r.call(v);
    Take(r.max, v);
    Say("max value test : ", r.suffix, v);
    r.call(v);
    if (r.random.n) {
        for (int i = 0; i < r.random.n; ++i) v[i] = DrawOne(r.random.d[i]);
        Say("random value test : ", r.randomSuffix ? r.randomSuffix : r.suffix, v);
        r.call(v);
    }
    for (int b = 0; b < r.boundaries; ++b) {
        Take(r.boundary[b], v);
        Say("boundary test : ", r.suffix, v);
        r.call(v);
    }
    return 0;
}

int RunForce24to48() {
    hvqp::os::SeedRandom();
    for (int32_t on : {1, 0}) {
        printf("force24to48 test : bonoff = %d\n", on);
        Q5M_NHAL_VPQ_MEMC_Force24to48(on);
    }
    return 0;
}

// One Probe serves all the calls, so a field whose value is KEEP carries over what the step before
// left in it.
int RunRecord(const RecordRow& r) {
    if (r.seed) hvqp::os::SeedRandom();
    Probe p(r.sizes);
    const size_t n = Used(r.fields, sizeof r.fields / sizeof r.fields[0]);
    for (size_t i = 0; i < n; ++i) Write(p, r.fields[i], r.fields[i].min);
    printf("min value test\n");
    r.call(p);

    for (size_t i = 0; i < n; ++i) Write(p, r.fields[i], r.fields[i].max);
    printf("max value test\n");
    r.call(p);

    for (size_t i = 0; i < n; ++i) DrawField(p, r, r.fields[i]);
    printf("random value test\n");
    r.call(p);

    if (r.nulls[0]) {
        // These values go in before the masks are applied, and all null calls of the row share
        // them.
        for (size_t i = 0; i < n; ++i) Write(p, r.fields[i], r.fields[i].onNull);
        printf("Null Pointer Check\n");
        for (uint8_t mask : r.nulls) {
            // A zero mask ends the list; a row that uses all seven entries ends with the array
            // instead.
            if (!mask) break;
            p.nulls = mask;
            r.call(p);
        }
        // The masks are cleared so that a boundary or repeat call gets its real pointers again.
        p.nulls = 0;
    }

    if (r.ending == BOUNDARY) {
        for (size_t i = 0; i < n; ++i) Write(p, r.fields[i], r.fields[i].boundary);
        printf("boundary test\n");
        r.call(p);
    } else if (r.ending == REPEAT_CALL) {
        printf("boundary test : repeat call\n");
        // Nothing is written before this call, so it repeats the random values, or the onNull
        // values where null calls came between.
        r.call(p);
    }
    return 0;
}

}  // namespace utvpq
