/* LookupCall for a module laid out by callbook-build, compiled on its own for each target
   and copied into every module built for it. It is freestanding: its functions call only
   each other, it uses no data section and it needs no relocation of its own, apart from
   the one address the module writer fills in (see table_address below).

   The table it answers from (all numbers little-endian 32-bit, offsets from the table's
   start):
     63 less the bits of the bucket count B (a power of two), then B + 1
     offsets: bucket b's entries run from offset[b] to
     offset[b + 1]; then the entries, bucket by bucket. An entry is
       head: the record's size with its NUL (bits 0..30) and, in bit 31, whether the key is
             stored apart from the record;
       key apart (bit 31 set): the key's size with its NUL, the key and its NUL, the record
             and its NUL;
       key inside (bit 31 clear): the record and its NUL, which begins 0x01 0x02 and the key,
             ended by the next field's 0x01;
   and 8 bytes of zeros, so that a key may be read 8 bytes at a time.
   A callsign's bucket is chosen by its hash (see kFold below), which the writer computes
   alike. */

typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef u32 __attribute__((may_alias, aligned(1))) unaligned_u32;
typedef u64 __attribute__((may_alias, aligned(1))) unaligned_u64;

_Static_assert(sizeof(u32) == 4 && sizeof(u64) == 8, "table numbers are 32-bit");

/* The table's address, taken once in LookupCall (the label may occur once). The
   instruction's operand, at the label callbook_anchor, is the one place the writer
   patches: an absolute address with a base relocation on Windows, a displacement from the
   next instruction on Linux. Its bytes are written out here, so that the assembler leaves
   no relocation in the object. */
static inline const u8* table_address(void) {
    const u8* table;
#if defined(_WIN64)
    __asm__(".byte 0x48, 0xb8\ncallbook_anchor:\n.quad 0" : "=a"(table)); /* movabs rax, imm64 */
#elif defined(_WIN32)
    __asm__(".byte 0xb8\ncallbook_anchor:\n.long 0" : "=a"(table)); /* mov eax, imm32 */
#else
    __asm__(".byte 0x48, 0x8d, 0x05\ncallbook_anchor:\n.long 0"
            : "=a"(table)); /* lea rax, [rip+disp32] */
#endif
    return table;
}

static inline u32 load32(const u8* p) {
    return *(const unaligned_u32*)p;
}

#if defined(__x86_64__)
typedef char v16 __attribute__((vector_size(16), may_alias, aligned(1)));

/* Copies n bytes, n from 16 * vectors to 32 * vectors, as the first and the last
   16 * vectors bytes, which may overlap. */
static inline void copy_ends(u8* to, const u8* from, u32 n, u32 vectors) {
    v16 head[8], tail[8];
    for (u32 i = 0; i < vectors; ++i) {
        head[i] = *(const v16*)(from + 16 * i);
        tail[i] = *(const v16*)(from + n - 16 * (vectors - i));
    }
    for (u32 i = 0; i < vectors; ++i) {
        *(v16*)(to + 16 * i) = head[i];
        *(v16*)(to + n - 16 * (vectors - i)) = tail[i];
    }
}
#endif

/* Copies n bytes, n at least 1, without touching a byte past them on either side. */
static inline void copy_bytes(u8* to, const u8* from, u32 n) {
#if defined(__x86_64__)
    if (n > 256) {
        /* 64 bytes a round, then the last 64, which may overlap the round before. */
        for (u32 i = 0; i + 64 < n; i += 64) copy_ends(to + i, from + i, 64, 2);
        copy_ends(to + n - 64, from + n - 64, 64, 2);
        return;
    }
    if (n > 128) {
        copy_ends(to, from, n, 8);
        return;
    }
    if (n > 64) {
        copy_ends(to, from, n, 4);
        return;
    }
    if (n > 32) {
        copy_ends(to, from, n, 2);
        return;
    }
    if (n >= 16) {
        copy_ends(to, from, n, 1);
        return;
    }
    if (n >= 8) {
        const u64 head = *(const unaligned_u64*)from, tail = *(const unaligned_u64*)(from + n - 8);
        *(unaligned_u64*)to = head;
        *(unaligned_u64*)(to + n - 8) = tail;
        return;
    }
#else
    if (n >= 8) {
        u32 i = 0;
        for (; i + 8 <= n; i += 8) {
            const u32 a = load32(from + i), b = load32(from + i + 4);
            *(unaligned_u32*)(to + i) = a;
            *(unaligned_u32*)(to + i + 4) = b;
        }
        if (i < n) {
            const u32 a = load32(from + n - 8), b = load32(from + n - 4);
            *(unaligned_u32*)(to + n - 8) = a;
            *(unaligned_u32*)(to + n - 4) = b;
        }
        return;
    }
#endif
    if (n >= 4) {
        const u32 head = load32(from), tail = load32(from + n - 4);
        *(unaligned_u32*)to = head;
        *(unaligned_u32*)(to + n - 4) = tail;
        return;
    }
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
}

#if defined(_WIN32)
#define CDECL __attribute__((cdecl))
#else
#define CDECL
#endif

static inline u64 load64(const u8* p) {
    return *(const unaligned_u64*)p;
}

/* The hash of a callsign: its bytes and NUL, zero-padded to whole 64-bit little-endian
   words w0, w1, ..., folded as w0, then (h * kFold) ^ wi, then multiplied by kMix; the
   product's high bits choose the bucket. */
#define kFold 0x9E3779B97F4A7C15ull
#define kMix 0xC2B2AE3D27D4EB4Full
#define kOnes 0x0101010101010101ull
#define kHighs 0x8080808080808080ull

/* The bucket of a callsign's folded words: the high bits of their product with kMix, as
   many as the bucket count's (a power of two): the table's first number is 63 less them, so
   that one bucket, of none of the bits, needs no shift by 64. */
static inline u32 bucket_of(u64 folded, const u8* table) {
    return (u32)(((folded * kMix) >> 1) >> (load32(table) & 63));
}

/* The answer for a callsign found with its record: too small a buffer, or the record
   copied. */
static __attribute__((noinline)) int copy_out(const u8* record, u32 size, char* buffer,
                                              int bufferSize) {
    if (buffer == 0 || (int)size >= bufferSize) return 3;
    copy_bytes((u8*)buffer, record, size);
    return 0;
}

/* Any callsign, read a byte at a time, and compared with each key of its bucket so. A
   function of its own, like copy_out, so that LookupCall's common path keeps few registers
   to save. */
static __attribute__((noinline)) int lookup_bytes(const u8* table, const u8* c, char* buffer,
                                                  int bufferSize) {
    u64 folded = 0, word = 0;
    u32 length = 0, shift = 0, first = 1;
    for (;; ++length) {
        const u8 byte = c[length];
        word |= (u64)byte << shift;
        shift += 8;
        if (byte == 0 || shift == 64) {
            folded = first ? word : (folded * kFold) ^ word;
            first = 0;
            if (byte == 0) break;
            word = 0;
            shift = 0;
        }
    }

    const u32 bucket = bucket_of(folded, table);
    u32 at = load32(table + 4 + 4 * bucket);
    const u32 end = load32(table + 8 + 4 * bucket);
    while (at < end) {
        const u8* entry = table + at;
        const u32 head = load32(entry);
        const u32 size = head & 0x7FFFFFFFu;
        const u8* key;
        const u8* record;
        u32 ending; /* the byte after the key */
        if (head >> 31) {
            const u32 keySize = load32(entry + 4);
            key = entry + 8;
            record = key + keySize;
            at += 8 + keySize + size;
            ending = 0;
        } else {
            record = entry + 4;
            key = record + 2;
            at += 4 + size;
            ending = 1;
        }
        u32 i = 0;
        while (i < length && key[i] == c[i] && (ending == 0 || key[i] != 1)) ++i;
        if (i == length && key[i] == ending) return copy_out(record, size, buffer, bufferSize);
    }
    return 1;
}

static int scan_words(const u8* entry, const u8* end, u64 key, u64 mask, char* buffer,
                      int bufferSize);

/* The answer for the entry at `entry`, whose record holds the callsign asked for as its
   key's bytes and the separator after them: unless the callsign holds a separator itself,
   which no key inside a record has, and so matched the record's bytes across the key's
   end; then the bucket's next entries are compared. */
static inline int answer_in_record(const u8* entry, const u8* end, u64 key, u64 mask, char* buffer,
                                   int bufferSize) {
    const u64 flipped = key ^ kOnes;
    const u32 size = load32(entry);
    if (((flipped - kOnes) & ~flipped & kHighs & (mask >> 8)) == 0)
        return copy_out(entry + 4, size, buffer, bufferSize);
    return scan_words(entry + 4 + size, end, key, mask, buffer, bufferSize);
}

/* The entries from `entry` to `end` of a bucket, compared with a callsign of up to 7 bytes:
   `key` holds its bytes and `mask` is set over them and its NUL. A function of its own, so
   that LookupCall keeps few registers to save. */
static __attribute__((noinline)) int scan_words(const u8* entry, const u8* end, u64 key, u64 mask,
                                                char* buffer, int bufferSize) {
    /* A key inside a record is ended by the next field's separator. */
    const u64 keyInRecord = key | ((mask >> 8) + 1);
    while (entry < end) {
        const u32 head = load32(entry);
        if ((head >> 31) == 0) {
            if ((load64(entry + 6) & mask) == keyInRecord)
                return answer_in_record(entry, end, key, mask, buffer, bufferSize);
            entry += 4 + head;
        } else {
            const u32 keySize = load32(entry + 4);
            if ((load64(entry + 8) & mask) == key)
                return copy_out(entry + 8 + keySize, head & 0x7FFFFFFFu, buffer, bufferSize);
            entry += 8 + keySize + (head & 0x7FFFFFFFu);
        }
    }
    return 1;
}

int CDECL LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    if (context == 0 || context[0] == 0) return 2;
    if (call == 0) return 1;
    const u8* c = (const u8*)call;
    /* A callsign of up to 7 bytes whose first 8 bytes lie in one page (so reading them all
       cannot fault) is read and compared as one word: `key` holds its bytes, `mask` is set
       over them and its NUL. */
    const u8* table = table_address();
    if (((__UINTPTR_TYPE__)c & 0xFFF) > 0xFF8) return lookup_bytes(table, c, buffer, bufferSize);
    const u64 word = load64(c);
    const u64 nul = (word - kOnes) & ~word & kHighs;
    if (nul == 0) return lookup_bytes(table, c, buffer, bufferSize);
    const u64 mask = nul ^ (nul - 1);
    const u64 key = word & mask;

    const u32 bucket = bucket_of(key, table);
    const u8* entry = table + load32(table + 4 + 4 * bucket);
    const u8* const end = table + load32(table + 8 + 4 * bucket);
    /* Most buckets hold keys inside their records alone: those are compared here, with few
       registers in use; from an entry whose key is stored apart (head bit 31) on, by
       scan_words. */
    const u64 keyInRecord = key | ((mask >> 8) + 1);
    while (entry < end) {
        const u32 head = load32(entry);
        if ((head >> 31) != 0) return scan_words(entry, end, key, mask, buffer, bufferSize);
        if ((load64(entry + 6) & mask) == keyInRecord)
            return answer_in_record(entry, end, key, mask, buffer, bufferSize);
        entry += 4 + head;
    }
    return 1;
}

#if defined(_WIN32)
/* The entry routine: nothing to set up or tear down for any notification. */
int __attribute__((stdcall)) callbook_entry(void* module, u32 reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
#endif
