// Embeds Info.plist in a section of its own, ".info_plist", the ELF counterpart of the
// __TEXT,__info_plist section that carries the privacy usage texts on the Mac.
#ifndef MIRL_INFO_PLIST_PATH
#error "MIRL_INFO_PLIST_PATH must name the Info.plist to embed"
#endif

#define MIRL_STRINGIFY2(x) #x
#define MIRL_STRINGIFY(x) MIRL_STRINGIFY2(x)

// "R": kept by the linker even though nothing refers to it. The two labels let the program find
// its own list, to show the usage texts when it asks the person.
__asm__(".pushsection .info_plist,\"aR\",@progbits\n"
        ".globl mirl_info_plist_begin\n"
        "mirl_info_plist_begin:\n"
        ".incbin \"" MIRL_STRINGIFY(MIRL_INFO_PLIST_PATH) "\"\n"
        ".globl mirl_info_plist_end\n"
        "mirl_info_plist_end:\n"
        ".popsection\n");
