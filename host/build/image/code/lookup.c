/* LookupCall for a module laid out by callbook-build, compiled on its own for each target
   and copied into every module built for it. It is freestanding: it calls nothing, uses no
   data section and needs no relocation of its own, apart from the one address the module
   writer fills in (see TABLE_ADDRESS below).

   The table it answers from (all numbers little-endian 32-bit, offsets from the table's
   start):
     bucket count B, then B + 1 offsets: bucket b's entries run from offset[b] to
     offset[b + 1]; then the entries, bucket by bucket. An entry is
       head: the record's size with its NUL (bits 0..30) and, in bit 31, whether the key is
             stored apart from the record;
       key apart (bit 31 set): the key's size with its NUL, the key and its NUL, the record
             and its NUL;
       key inside (bit 31 clear): the record and its NUL, which begins 0x01 0x02 and the key,
             ended by the next field's 0x01 or by the NUL.
   A callsign's bucket is chosen by lookup_hash, which the writer computes alike. */

typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef u32 __attribute__((may_alias, aligned(1))) unaligned_u32;
typedef u64 __attribute__((may_alias, aligned(1))) unaligned_u64;

_Static_assert(sizeof(u32) == 4 && sizeof(u64) == 8, "table numbers are 32-bit");

/* The table's address. The instruction's operand, at the label callbook_anchor, is the one
   place the writer patches: an absolute address with a base relocation on Windows, a
   displacement from the next instruction on Linux. Its bytes are written out here, so that
   the assembler leaves no relocation in the object. */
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

/* Copies n bytes, n at least 1, without touching a byte past them on either side. */
static inline void copy_bytes(u8* to, const u8* from, u32 n) {
#if defined(__x86_64__)
    typedef char v16 __attribute__((vector_size(16), may_alias, aligned(1)));
    if (n >= 16) {
        u32 i = 0;
        for (; i + 16 <= n; i += 16) *(v16*)(to + i) = *(const v16*)(from + i);
        if (i < n) *(v16*)(to + n - 16) = *(const v16*)(from + n - 16);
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

int CDECL LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    if (context == 0 || context[0] == 0) return 2;
    if (call == 0) return 1;
    const u8* c = (const u8*)call;

    /* The callsign's length and hash in one pass: FNV-1a, then one multiplication that
       spreads the last bytes into the high bits the bucket is taken from. */
    u32 hash = 2166136261u, length = 0;
    for (u8 byte; (byte = c[length]) != 0; ++length) hash = (hash ^ byte) * 16777619u;
    hash *= 0x9E3779B1u;

    const u8* table = table_address();
    const u32 bucket = (u32)(((u64)hash * load32(table)) >> 32);
    u32 at = load32(table + 4 + 4 * bucket);
    const u32 end = load32(table + 8 + 4 * bucket);
    while (at < end) {
        const u8* entry = table + at;
        const u32 head = load32(entry);
        const u32 size = head & 0x7FFFFFFFu;
        const u8* key;
        const u8* record;
        u32 highest; /* the largest byte that may end the key */
        if (head >> 31) {
            const u32 keySize = load32(entry + 4);
            key = entry + 8;
            record = key + keySize;
            at += 8 + keySize + size;
            highest = 0;
        } else {
            record = entry + 4;
            key = record + 2;
            at += 4 + size;
            highest = 1;
        }
        u32 i = 0;
        while (i < length && key[i] == c[i]) ++i;
        if (i < length || key[i] > highest) continue;
        if (highest) {
            /* A key inside a record ends at the first 0x01: a callsign holding 0x01 could
               only have matched across it. */
            u32 j = 0;
            while (j < length && c[j] != 1) ++j;
            if (j < length) continue;
        }
        if (buffer == 0 || (int)size >= bufferSize) return 3;
        copy_bytes((u8*)buffer, record, size);
        return 0;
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
