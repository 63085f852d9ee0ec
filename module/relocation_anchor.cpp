// One absolute address, in the 64-bit module only. The lookup's code is all RIP-relative,
// so without this the image has no base relocations, and Windows leaves an image without
// a relocation table at its preferred base whatever DYNAMIC_BASE says. The anchor gives
// the table one entry; it is data that nothing reads, so no code path changes. The link
// keeps it as a root (--undefined), and the export table, fixed by the .def, leaves it out.
extern "C" {
extern const void* const OrlixRelocationAnchor;
const void* const OrlixRelocationAnchor = &OrlixRelocationAnchor;
}
