#include "app/platform/LibraryPages.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vellumor::platform::LibraryPages {
namespace {

struct Progress {
    std::uintptr_t pageSize = 0;
    std::uintptr_t vdso = 0;
    std::uint64_t released = 0;
};

bool contains(const dl_phdr_info& object, std::uintptr_t address) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        const std::uintptr_t start = object.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) return true;
    }
    return false;
}

// Code that the loader patched in place has pages of its own, which letting go would
// replace with the file's unpatched bytes.
bool hasTextRelocations(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + segment.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
        }
    }
    return false;
}

// Runs with the loader's lock held, so no object can be unloaded (and its addresses given
// to other memory) while its segments are let go of. Only segments loaded without write
// access qualify: the written ones, and the read-only-after-relocation part that lies
// within them, hold this process's own data.
int releaseObject(dl_phdr_info* object, std::size_t, void* data) {
    auto& progress = *static_cast<Progress*>(data);
    // The kernel's own page of code is no file's.
    if (contains(*object, progress.vdso) || hasTextRelocations(*object)) return 0;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        // Whole pages inside the segment only, so that no neighbour's page is touched.
        const std::uintptr_t first = object->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t start = (first + progress.pageSize - 1) & ~(progress.pageSize - 1);
        const std::uintptr_t end = (first + segment.p_filesz) & ~(progress.pageSize - 1);
        if (end <= start) continue;
        if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
            progress.released += end - start;
    }
    return 0;
}

}  // namespace

std::uint64_t release() {
    Progress progress;
    progress.pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    progress.vdso = ::getauxval(AT_SYSINFO_EHDR);
    ::dl_iterate_phdr(releaseObject, &progress);
    return progress.released;
}

}  // namespace vellumor::platform::LibraryPages
