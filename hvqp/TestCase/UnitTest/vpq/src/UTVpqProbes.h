// The probe shapes of the picture-quality unit tests and the per-row values
// that drive them. A row is one entry of one of the tables below; its test
// function finds it by row number (utvpq::Find*) and runs its shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace utvpq {

// ------------------------------------------------------------------ random values

// How a probe's random value is made: one rand() narrowed to 8, 16 or 32 bits,
// rand() % value, a constant, one rand() & 0xFF written to every byte of a
// record or table, or the row's own drawing routine.
enum DrawKind : uint8_t { NO_DRAW, FULL, BYTE, HALF, MOD, CONST, ONE_BYTE, CUSTOM };

struct Draw {
    DrawKind kind;
    int32_t value;  // the constant, or the modulus
    constexpr Draw(DrawKind k = NO_DRAW, int32_t v = 0) : kind(k), value(v) {}
};
constexpr Draw Const(int32_t v) { return Draw(CONST, v); }
constexpr Draw Mod(int32_t m) { return Draw(MOD, m); }

// One draw of a kind that makes one value per field.
int64_t DrawOne(const Draw& d);

// ------------------------------------------------------------------ calls without parameters

// Repeat-call probe: the call, then the same call again.
struct RepeatRow {
    int row;
    int (*call)();
};

// ------------------------------------------------------------------ null-pointer probes

// One-pointer probe: the parameter's printed name and a call passing null.
struct NullRow {
    int row;
    const char* param;
    void (*call)();
};

template <class R, class P>
void PassNull(R (*f)(P)) {
    f(nullptr);
}
template <auto F>
void NullCall() {
    PassNull(F);
}

// ------------------------------------------------------------------ storage of a probe

// The test's own storage: block 0 holds the scalar arguments (eight 32-bit
// words), blocks 1 to 4 the records and tables passed by pointer, all zeroed
// at the start. `nulls` says which pointers the current call passes as null:
// bit b for block b (or for the slot a call names), INNER for a pointer held
// inside a record.
class Probe {
public:
    enum { BLOCKS = 5, ARG_WORDS = 8, INNER = 0x80 };
    explicit Probe(const uint32_t* sizes = nullptr);  // sizes of blocks 1..4 (null: none)

    uint8_t* Block(int b) { return b >= 0 && b < BLOCKS ? blocks_[b].get() : nullptr; }
    uint32_t Size(int b) const { return b >= 0 && b < BLOCKS ? sizes_[b] : 0; }
    // Block b as the library's type, or null when the call passes slot `slot`
    // (by default the block's own) as null.
    template <class T>
    T* Ptr(int b, int slot = -1) {
        int bit = slot < 0 ? b : slot;
        return (nulls >> bit & 1) ? nullptr : reinterpret_cast<T*>(Block(b));
    }
    bool InnerNull() const { return (nulls & INNER) != 0; }
    uint32_t U32(int i) const;
    int32_t S32(int i) const { return static_cast<int32_t>(U32(i)); }

    uint8_t nulls = 0;

private:
    std::unique_ptr<uint8_t[]> blocks_[BLOCKS];
    uint32_t sizes_[BLOCKS];
};

// ------------------------------------------------------------------ two-pointer null probes

// Two zeroed out-areas; three calls, each with at least one of them null.
struct TwoPointerRow {
    int row;
    uint32_t sizes[4];  // the two areas (blocks 1 and 2)
    uint8_t calls[3];   // null masks (bit 1: first area, bit 2: second)
    int (*call)(Probe&);
};

// ------------------------------------------------------------------ range probes

// Up to three values, one per parameter.
struct Values {
    uint8_t n = 0;
    int32_t v[3] = {0, 0, 0};
    constexpr Values() = default;
    constexpr Values(int32_t a) : n(1), v{a, 0, 0} {}
    constexpr Values(int32_t a, int32_t b) : n(2), v{a, b, 0} {}
    constexpr Values(int32_t a, int32_t b, int32_t c) : n(3), v{a, b, c} {}
};
struct Draws {
    uint8_t n = 0;  // 0: the row has no random probe
    Draw d[3];
    constexpr Draws() = default;
    constexpr Draws(DrawKind k) : n(1), d{Draw(k), Draw(), Draw()} {}
    constexpr Draws(Draw a) : n(1), d{a, Draw(), Draw()} {}
    constexpr Draws(Draw a, Draw b) : n(2), d{a, b, Draw()} {}
    constexpr Draws(Draw a, Draw b, Draw c) : n(3), d{a, b, c} {}
};

// A library setter of one to three plain numbers, called with values each
// converted to its parameter's type.
template <class R, class... A, size_t... I>
int ApplyValues(R (*f)(A...), const int64_t* v, std::index_sequence<I...>) {
    return static_cast<int>(f(static_cast<A>(v[I])...));
}
template <class R, class... A>
constexpr size_t Arity(R (*)(A...)) {
    return sizeof...(A);
}
template <auto F>
int CallValues(const int64_t* v) {
    return ApplyValues(F, v, std::make_index_sequence<Arity(F)>{});
}

struct RangeRow {
    int row;
    int (*call)(const int64_t*);
    const char* suffix;        // format after the label, one %d per parameter
    const char* randomSuffix;  // the random probe's, where it differs
    Values min, max;
    Draws random;
    uint8_t boundaries;
    Values boundary[2];
    bool seed;

    constexpr RangeRow Bound(Values b) const {
        RangeRow r = *this;
        r.boundary[r.boundaries++] = b;
        return r;
    }
    constexpr RangeRow NoSeed() const {
        RangeRow r = *this;
        r.seed = false;
        return r;
    }
    constexpr RangeRow RandomSuffix(const char* s) const {
        RangeRow r = *this;
        r.randomSuffix = s;
        return r;
    }
};
template <auto F>
constexpr RangeRow Range(int row, const char* suffix, Values min, Values max, Draws random = Draws()) {
    return RangeRow{row, &CallValues<F>, suffix, nullptr, min, max, random, 0, {}, true};
}

// ------------------------------------------------------------------ record and table probes

constexpr int64_t KEEP = INT64_MIN;  // a probe that leaves the field as it is

// A run of equal fields in one block: `count` fields of `width` bytes from
// `offset` (width 0: every byte of the block, one value). Each probe writes
// its value into the run: the minimum, the maximum, a random draw (one per
// field, or one for the whole run with ONE_BYTE), before the null calls and
// for the boundary probe.
struct Field {
    uint8_t block;
    uint8_t width;
    uint16_t count;  // 0: an unused entry
    uint32_t offset;
    int64_t min, max;
    Draw random;
    int64_t onNull, boundary;

    constexpr Field Null(int64_t v) const {
        Field f = *this;
        f.onNull = v;
        return f;
    }
    constexpr Field Bound(int64_t v) const {
        Field f = *this;
        f.boundary = v;
        return f;
    }
};
// Scalar argument i.
constexpr Field Arg(int i, int64_t min, int64_t max, Draw random) {
    return Field{0, 4, 1, uint32_t(4 * i), min, max, random, KEEP, KEEP};
}
// Part of scalar argument i (packed values), from its lowest byte.
constexpr Field ArgPart(int i, uint32_t byte, int width, int count, int64_t min, int64_t max, Draw random) {
    return Field{0, uint8_t(width), uint16_t(count), uint32_t(4 * i) + byte, min, max, random, KEEP, KEEP};
}
constexpr Field Run(int block, uint32_t offset, int width, int count, int64_t min, int64_t max, Draw random) {
    return Field{uint8_t(block), uint8_t(width), uint16_t(count), offset, min, max, random, KEEP, KEEP};
}
// Every byte of a block.
constexpr Field Bytes(int block, int64_t min, int64_t max, Draw random) {
    return Field{uint8_t(block), 0, 1, 0, min, max, random, KEEP, KEEP};
}

enum Ending : uint8_t { NO_ENDING, BOUNDARY, REPEAT_CALL };
enum : uint8_t { N1 = 1 << 1, N2 = 1 << 2, N3 = 1 << 3, INNER = Probe::INNER };

// A record or table probe: min, max and random probes, the null calls, and
// the boundary probe or a repeat of the random call.
struct RecordRow {
    int row;
    uint32_t sizes[4];  // bytes of blocks 1..4
    Field fields[8];    // in the order the random values are drawn
    uint8_t nulls[7];   // null masks of the null calls, in order (0: unused)
    Ending ending;
    bool seed;
    int (*call)(Probe&);
    void (*draw)(Probe&) = nullptr;  // the CUSTOM draw, where a row has one
};

// ------------------------------------------------------------------ the rows

const RepeatRow* FindRepeat(int row);
const NullRow* FindNull(int row);
const TwoPointerRow* FindTwoPointer(int row);
const RangeRow* FindRange(int row);
const RecordRow* FindRecord(int row);

// The shapes.
int RunRepeat(const RepeatRow& r);
int RunNull(const NullRow& r);
int RunTwoPointer(const TwoPointerRow& r);
int RunRange(const RangeRow& r);
int RunRecord(const RecordRow& r);
int RunForce24to48();  // row 240

}  // namespace utvpq
