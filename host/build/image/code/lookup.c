/* LookupCall for a module laid out by callbook-build, compiled on its own for each target
   and copied into every module built for it. It is freestanding: its functions call only
   each other, it uses no data section and it needs no relocation of its own, apart from
   the one address the module writer fills in (see table_address and, for x86-64 Linux,
   the assembly LookupCall below).

   The table it answers from (numbers little-endian, offsets from the table's start):
     the 64-bit number 16 B, for B buckets;
     B + 1 buckets of 6 bytes: a 16-bit filter, and the 32-bit offset of the bucket's first
       entry (bucket b's entries run to the offset of bucket b + 1, the last one's to the
       end of the entries). The filter has bit f set when a key of the bucket has the spot
       f in its low 4 bits (see spot_of), and bit 15 set too when the bucket holds a long
       entry;
     the entries, bucket by bucket; an entry is
       short: a 16-bit size of the record with its NUL (below 0xFFFF), the record and its
             NUL; the record begins 0x01 0x02 and the key, ended by the next field's 0x01;
       long (a key not held in its record, or a record of 0xFFFF bytes or more with its
             NUL): the 16-bit 0xFFFF, 6 bytes of zeros, a 32-bit count of the bytes after
             it, the 32-bit size of the key with its NUL, the key and its NUL, the record
             and its NUL;
     and 8 bytes of zeros, so that a key may be read 8 bytes at a time.
   A callsign's bucket and its filter bit are chosen by its hash (see spot_of), which the
   writer computes alike. */

typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef unsigned short u16;
typedef u16 __attribute__((may_alias, aligned(1))) unaligned_u16;
typedef u32 __attribute__((may_alias, aligned(1))) unaligned_u32;
typedef u64 __attribute__((may_alias, aligned(1))) unaligned_u64;

_Static_assert(sizeof(u16) == 2 && sizeof(u32) == 4 && sizeof(u64) == 8,
               "table numbers are 16, 32 and 64-bit");

/* LookupCall is written in assembly on x86-64 Linux (see below), in C elsewhere. */
#if defined(__x86_64__) && !defined(_WIN32)
#define LOOKUP_IN_ASSEMBLY 1
#else
#define LOOKUP_IN_ASSEMBLY 0

/* The table's address, taken once in LookupCall (the label may occur once). The
   instruction's operand, at the label callbook_anchor, is the one place the writer
   patches: an absolute address with a base relocation. Its bytes are written out here, so
   that the assembler leaves no relocation in the object. */
static inline const u8* table_address(void) {
    const u8* table;
#if defined(_WIN64)
    __asm__(".byte 0x48, 0xb8\ncallbook_anchor:\n.quad 0" : "=a"(table)); /* movabs rax, imm64 */
#else
    __asm__(".byte 0xb8\ncallbook_anchor:\n.long 0" : "=a"(table)); /* mov eax, imm32 */
#endif
    return table;
}
#endif

static inline u32 load32(const u8* p) {
    return *(const unaligned_u32*)p;
}

static inline u64 load64(const u8* p) {
    return *(const unaligned_u64*)p;
}

static inline u32 load16(const u8* p) {
    return *(const unaligned_u16*)p;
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

/* The hash of a callsign: its bytes and NUL, zero-padded to whole 64-bit little-endian
   words w0, w1, ..., folded as w0, then (h * kFold) ^ wi, then multiplied by kMix. */
#define kFold 0x9E3779B97F4A7C15ull
#define kMix 0xC2B2AE3D27D4EB4Full
#define kTwos 0x0202020202020202ull
#define kHighs 0x8080808080808080ull

/* A callsign's spot, from 0 to 16 B - 1: the high half of its hash scaled to that range,
   with no division. The bits above the low 4 are its bucket, the low 4 its bit in the
   bucket's filter. */
static inline u64 spot_of(u64 folded, const u8* table) {
    return (((folded * kMix) >> 32) * load64(table)) >> 32;
}

/* An entry's first number, for a long one. */
#define kLong 0xFFFFu

/* The offset from an entry to the next. */
static inline u32 entry_step(const u8* entry) {
    const u32 head = load16(entry);
    return head != kLong ? 2 + head : 12 + load32(entry + 8);
}

/* Bucket b of the table. */
static inline const u8* bucket_at(const u8* table, u32 b) {
    return table + 8 + 6 * b;
}

/* The answer for a callsign found with its record: too small a buffer, or the record
   copied. */
static __attribute__((noinline, used)) int copy_out(const u8* record, u32 size, char* buffer,
                                                    int bufferSize) {
    if (buffer == 0 || (int)size >= bufferSize) return 3;
    copy_bytes((u8*)buffer, record, size);
    return 0;
}

/* Any callsign, read a byte at a time, and compared with each key of its bucket so (NULL
   is not known). A function of its own, so that LookupCall's common path keeps few
   registers to save. */
static __attribute__((noinline, used)) int lookup_bytes(const u8* table, const u8* c, char* buffer,
                                                        int bufferSize) {
    if (c == 0) return 1;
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

    const u64 spot = spot_of(folded, table);
    const u8* const bucket = bucket_at(table, (u32)(spot >> 4));
    if (((load16(bucket) >> (spot & 15)) & 1) == 0) return 1;
    u32 at = load32(bucket + 2);
    const u32 end = load32(bucket + 8);
    while (at < end) {
        const u8* entry = table + at;
        at += entry_step(entry);
        const u8* key;
        const u8* record;
        u32 size;
        u32 ending; /* the byte after the key */
        if (load16(entry) == kLong) {
            const u32 keySize = load32(entry + 12);
            key = entry + 16;
            record = key + keySize;
            size = load32(entry + 8) - 4 - keySize;
            ending = 0;
        } else {
            record = entry + 2;
            key = record + 2;
            size = load16(entry);
            ending = 1;
        }
        u32 i = 0;
        while (i < length && key[i] == c[i] && (ending == 0 || key[i] != 1)) ++i;
        if (i == length && key[i] == ending) return copy_out(record, size, buffer, bufferSize);
    }
    return 1;
}

/* The long entries of `bucket`, whose keys are stored apart, compared as walk below
   compares keys held in records, but with the keys' NULs. A function of its own, so that walk keeps
   few registers to save. */
static __attribute__((noinline, used)) int walk_apart(const u8* table, const u8* bucket,
                                                      char* buffer, int bufferSize, u64 wanted,
                                                      u64 mask) {
    const u64 key = wanted & (mask >> 8);
    const u32 end = load32(bucket + 8);
    for (u32 at = load32(bucket + 2); at < end; at += entry_step(table + at)) {
        const u8* entry = table + at;
        if (load16(entry) == kLong && ((load64(entry + 16) ^ key) & mask) == 0) {
            const u32 keySize = load32(entry + 12);
            return copy_out(entry + 16 + keySize, load32(entry + 8) - 4 - keySize, buffer,
                            bufferSize);
        }
    }
    return 1;
}

#if !LOOKUP_IN_ASSEMBLY
/* The entries of `bucket` compared with a callsign of up to 7 bytes, none of them 0x01:
   `wanted` holds its bytes and 0x01 for its NUL (and maybe bits above `mask`), `mask` is
   set over its bytes and its NUL. The bucket holds at least one entry. A function of its
   own, so that LookupCall's common path keeps few registers to save. */
static __attribute__((noinline)) int walk(const u8* table, const u8* bucket, char* buffer,
                                          int bufferSize, u64 wanted, u64 mask) {
    /* A key held in its record is its bytes from the record's third, ended by the next
       field's 0x01: the callsign with 0x01 for its NUL. A long entry has zeros where that
       would be, which no such callsign matches. */
    u32 at = load32(bucket + 2);
    const u32 end = load32(bucket + 8);
    do {
        const u8* entry = table + at;
        if (((load64(entry + 4) ^ wanted) & mask) == 0)
            return copy_out(entry + 2, load16(entry), buffer, bufferSize);
        at += entry_step(entry);
    } while (at < end);
    /* The filter's top bit is also set for a bucket that holds long entries. */
    if ((load16(bucket) >> 15) == 0) return 1;
    return walk_apart(table, bucket, buffer, bufferSize, wanted, mask);
}

#endif

#if LOOKUP_IN_ASSEMBLY
/* LookupCall on x86-64 Linux: what the C below does, written out so that a callsign not
   known costs only the instructions it needs, with no register to save. The table's
   address is taken at callbook_anchor (lea rdi, [rip + disp32]: the one place the writer
   patches, with the displacement from the next instruction); lookup_bytes, walk_apart
   and copy_out take their arguments in the registers they are left in. */
__asm__(
    ".intel_syntax noprefix\n"
    ".text\n"
    ".globl LookupCall\n"
    ".type LookupCall, @function\n"
    "LookupCall:\n"
    "    test rdi, rdi\n"
    "    je 2f\n"
    "    cmp byte ptr [rdi], 0\n"
    "    je 2f\n"
    "    .byte 0x48, 0x8d, 0x3d\n" /* lea rdi, [rip + disp32]: the table */
    "callbook_anchor:\n"
    "    .long 0\n"
    /* within a page for 8 bytes (a page's start taken as not, and so is NULL, which
       lookup_bytes answers) */
    "    lea eax, [rsi + 7]\n"
    "    test eax, 0xFF8\n"
    "    je lookup_bytes\n"
    "    mov r8, [rsi]\n"
    /* the high bit of the first byte below 2, and maybe of bytes after it */
    "    movabs rax, 0xFDFDFDFDFDFDFDFE\n"
    "    add rax, r8\n"
    "    mov r9, r8\n"
    "    not r9\n"
    "    and rax, r9\n"
    "    movabs r9, 0x8080808080808080\n"
    "    and rax, r9\n"
    "    je lookup_bytes\n"
    "    lea r9, [rax - 1]\n"
    "    xor r9, rax\n" /* mask */
    "    shr rax, 7\n"  /* ender */
    "    and r8, r9\n"  /* key */
    "    test r8, rax\n"
    "    jne lookup_bytes\n" /* a 0x01 before the NUL */
    "    movabs rsi, 0xC2B2AE3D27D4EB4F\n"
    "    imul rsi, r8\n"
    "    shr rsi, 32\n"
    "    imul rsi, [rdi]\n"
    "    shr rsi, 32\n"   /* the spot */
    "    mov r10d, esi\n" /* the filter bit, its low 4 bits */
    "    shr esi, 4\n"
    "    lea rsi, [rsi + rsi * 2]\n"
    "    lea rsi, [rdi + rsi * 2 + 8]\n" /* the bucket */
    "    movzx r11d, word ptr [rsi]\n"
    "    bt r11w, r10w\n"
    "    jnc 1f\n"
    "    xor r8, rax\n" /* wanted */
    /* the entries, as walk compares them; the first before any end */
    "    mov eax, [rsi + 2]\n"
    "3:  mov r11, [rdi + rax + 4]\n"
    "    xor r11, r8\n"
    "    test r11, r9\n"
    "    je 4f\n"
    "    movzx r11d, word ptr [rdi + rax]\n"
    "    cmp r11d, 0xFFFF\n"
    "    je 8f\n"
    "    lea eax, [rax + r11 + 2]\n"
    "9:  cmp eax, [rsi + 8]\n"
    "    jb 3b\n"
    "    cmp word ptr [rsi], 0\n"
    "    js walk_apart\n"
    "1:  mov eax, 1\n"
    "    ret\n"
    "2:  mov eax, 2\n"
    "    ret\n"
    /* found: the size test as copy_out makes it, and a record of 129 to 256 bytes with its
       NUL, or of 65 to 128, copied here as copy_bytes copies it; any other by copy_out */
    "4:  movzx esi, word ptr [rdi + rax]\n"
    "    test rdx, rdx\n"
    "    je 5f\n"
    "    cmp esi, ecx\n"
    "    jge 5f\n"
    "    lea rdi, [rdi + rax + 2]\n"
    "    lea eax, [rsi - 129]\n"
    "    cmp eax, 127\n"
    "    ja 6f\n"
    "    movups xmm0, [rdi + 0]\n"
    "    movups xmm1, [rdi + 16]\n"
    "    movups xmm2, [rdi + 32]\n"
    "    movups xmm3, [rdi + 48]\n"
    "    movups xmm4, [rdi + 64]\n"
    "    movups xmm5, [rdi + 80]\n"
    "    movups xmm6, [rdi + 96]\n"
    "    movups xmm7, [rdi + 112]\n"
    "    movups xmm8, [rdi + rsi - 128]\n"
    "    movups xmm9, [rdi + rsi - 112]\n"
    "    movups xmm10, [rdi + rsi - 96]\n"
    "    movups xmm11, [rdi + rsi - 80]\n"
    "    movups xmm12, [rdi + rsi - 64]\n"
    "    movups xmm13, [rdi + rsi - 48]\n"
    "    movups xmm14, [rdi + rsi - 32]\n"
    "    movups xmm15, [rdi + rsi - 16]\n"
    "    movups [rdx + 0], xmm0\n"
    "    movups [rdx + 16], xmm1\n"
    "    movups [rdx + 32], xmm2\n"
    "    movups [rdx + 48], xmm3\n"
    "    movups [rdx + 64], xmm4\n"
    "    movups [rdx + 80], xmm5\n"
    "    movups [rdx + 96], xmm6\n"
    "    movups [rdx + 112], xmm7\n"
    "    movups [rdx + rsi - 128], xmm8\n"
    "    movups [rdx + rsi - 112], xmm9\n"
    "    movups [rdx + rsi - 96], xmm10\n"
    "    movups [rdx + rsi - 80], xmm11\n"
    "    movups [rdx + rsi - 64], xmm12\n"
    "    movups [rdx + rsi - 48], xmm13\n"
    "    movups [rdx + rsi - 32], xmm14\n"
    "    movups [rdx + rsi - 16], xmm15\n"
    "    xor eax, eax\n"
    "    ret\n"
    "5:  mov eax, 3\n"
    "    ret\n"
    "6:  lea eax, [rsi - 65]\n" /* 65 to 128 bytes */
    "    cmp eax, 63\n"
    "    ja 7f\n"
    "    movups xmm0, [rdi + 0]\n"
    "    movups xmm1, [rdi + 16]\n"
    "    movups xmm2, [rdi + 32]\n"
    "    movups xmm3, [rdi + 48]\n"
    "    movups xmm4, [rdi + rsi - 64]\n"
    "    movups xmm5, [rdi + rsi - 48]\n"
    "    movups xmm6, [rdi + rsi - 32]\n"
    "    movups xmm7, [rdi + rsi - 16]\n"
    "    movups [rdx + 0], xmm0\n"
    "    movups [rdx + 16], xmm1\n"
    "    movups [rdx + 32], xmm2\n"
    "    movups [rdx + 48], xmm3\n"
    "    movups [rdx + rsi - 64], xmm4\n"
    "    movups [rdx + rsi - 48], xmm5\n"
    "    movups [rdx + rsi - 32], xmm6\n"
    "    movups [rdx + rsi - 16], xmm7\n"
    "    xor eax, eax\n"
    "    ret\n"
    "7:  jmp copy_out\n"
    "8:  mov r11d, [rdi + rax + 8]\n" /* a long entry */
    "    lea eax, [rax + r11 + 12]\n"
    "    jmp 9b\n"
    ".size LookupCall, . - LookupCall\n"
    ".att_syntax prefix\n");
#else
int CDECL LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    if (context == 0 || context[0] == 0) return 2;
    if (call == 0) return 1;
    const u8* c = (const u8*)call;
    const u8* table = table_address();
    /* A callsign of up to 7 bytes, none of them 0x01, whose first 8 bytes lie in one page
       (so that reading them cannot fault) is read and compared as one word; any other by
       lookup_bytes. The test below also sends a callsign at a page's start there. */
    if ((((__UINTPTR_TYPE__)c + 7) & 0xFF8) == 0) return lookup_bytes(table, c, buffer, bufferSize);
    const u64 word = load64(c);
    /* The high bit of the first byte below 2 (the NUL, or a 0x01 inside the callsign), and
       maybe of bytes after it. */
    const u64 low = (word - kTwos) & ~word & kHighs;
    if (low == 0) return lookup_bytes(table, c, buffer, bufferSize);
    const u64 mask = low ^ (low - 1); /* over the callsign's bytes and its NUL */
    const u64 key = word & mask;
    const u64 ender = low >> 7; /* 0x01 in the NUL's byte, and maybe bits above mask */
    if ((key & ender) != 0) return lookup_bytes(table, c, buffer, bufferSize);

    /* The bucket's filter has a bit set for each of its keys' hashes: most callsigns not
       known end here. */
    const u64 spot = spot_of(key, table);
    const u8* const bucket = bucket_at(table, (u32)(spot >> 4));
    if (((load16(bucket) >> (spot & 15)) & 1) == 0) return 1;

    return walk(table, bucket, buffer, bufferSize, key ^ ender, mask);
}

#endif

#if defined(_WIN32)
/* The entry routine: nothing to set up or tear down for any notification. */
int __attribute__((stdcall)) callbook_entry(void* module, u32 reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
#endif
