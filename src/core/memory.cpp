// The editor's allocator: memory runs out only once, at the end of the
// program. A limit (CELORAMA_MEMORY_LIMIT, in bytes) lets a run be given
// less memory than the machine has, so every out-of-memory end can be tried.
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "core/state.h"

namespace {

uint64_t memory_limit = 0;   // bytes the editor may hold at once, 0 for no limit
uint64_t memory_in_use = 0;  // bytes held through amalloc and AllocScreen

struct ScreenCost {
    Vscreen *screen;
    uint64_t cost;
};
std::vector<ScreenCost> screen_costs;   // what each live screen was charged

// What one screen of the FLI library takes: record, pixels and colour map.
constexpr uint64_t SCREEN_COST = sizeof(Vscreen) + SCREEN_BYTES + FLI_COLORS_SIZE;

[[noreturn]] void out_of_memory() { FatalExit("ERROR - Insufficient memory\n", EXIT_NO_MEMORY); }

bool over_limit(uint64_t more) { return memory_limit && memory_in_use + more > memory_limit; }

void (*spare_release)() = nullptr;   // gives back what amalloc_spare handed out

// Whether more bytes fit the limit, once the spare memory is given back if need be.
bool room_for(uint64_t more) {
    if (!over_limit(more)) return true;
    if (spare_release) spare_release();
    return !over_limit(more);
}

void *malloc_or_spare(size_t size) {
    void *p = std::malloc(size);
    if (!p && spare_release) {
        spare_release();
        p = std::malloc(size);
    }
    return p;
}

}  // namespace

void SetMemoryLimit(uint64_t bytes) { memory_limit = bytes; }
uint64_t MemoryInUse() { return memory_in_use; }

void *amalloc(size_t size) {
    if (size == 0) size = 1;
    if (!room_for(size)) out_of_memory();
    void *p = malloc_or_spare(size);
    if (!p) out_of_memory();
    memory_in_use += malloc_usable_size(p);
    return p;
}

void *amalloc_spare(size_t size, void (*release)()) {
    if (size == 0) size = 1;
    spare_release = release;
    if (over_limit(size)) return nullptr;
    void *p = std::malloc(size);
    if (p) memory_in_use += malloc_usable_size(p);
    return p;
}

void afree(void *p) {
    if (!p) return;
    const uint64_t n = malloc_usable_size(p);
    memory_in_use = memory_in_use > n ? memory_in_use - n : 0;
    std::free(p);
}

Vscreen *AllocScreen(size_t pixel_bytes) {
    if (pixel_bytes < size_t(SCREEN_BYTES)) pixel_bytes = SCREEN_BYTES;
    const uint64_t cost = SCREEN_COST + (pixel_bytes - SCREEN_BYTES);
    if (!room_for(cost)) out_of_memory();
    Vscreen *s = aa_alloc_mem_screen();   // ends the program itself when the heap runs out
    if (pixel_bytes > size_t(SCREEN_BYTES)) {
        // The library frees its pixel memory with free(), so realloc keeps that valid.
        auto *p = static_cast<uint8_t *>(std::realloc(s->p, pixel_bytes));
        if (!p) out_of_memory();
        std::memset(p + SCREEN_BYTES, 0, pixel_bytes - SCREEN_BYTES);
        s->p = p;
    }
    memory_in_use += cost;
    screen_costs.push_back({s, cost});
    return s;
}

void FreeScreen(Vscreen *screen) {
    if (!screen) return;
    for (size_t i = 0; i < screen_costs.size(); i++) {
        if (screen_costs[i].screen != screen) continue;
        memory_in_use = memory_in_use > screen_costs[i].cost ? memory_in_use - screen_costs[i].cost : 0;
        screen_costs.erase(screen_costs.begin() + long(i));
        break;
    }
    aa_free_mem_screen(screen);
}
