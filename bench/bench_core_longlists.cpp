// What a list far longer than any that is edited costs before it is refused, and what its
// pin warnings would cost: the JSON reading, the refusal of the list, and the pin findings
// with the per-item warnings, for 6,000 and 10,000 relays that all use GPIO 5 (one finding
// naming every item, the worst case). Prints time and peak heap per stage; never fails on
// time or size.
#include "benchruns.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "pinanalysis.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Heap in use and its high-water mark, kept by the allocation functions below.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in front of it, so the release knows what it gives back.
constexpr std::size_t header = alignof(std::max_align_t);

void *allocate(std::size_t size)
{
    auto *block = static_cast<unsigned char *>(std::malloc(header + size));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t *>(block) = size;
    const std::size_t now = liveBytes += size;
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + header;
}

void release(void *pointer) noexcept
{
    if (!pointer)
        return;
    auto *block = static_cast<unsigned char *>(pointer) - header;
    liveBytes -= *reinterpret_cast<std::size_t *>(block);
    std::free(block);
}

struct Figures {
    double milliseconds;
    double processorMilliseconds; // the process's own share, apart from a busy machine's waits
    double peakMegabytes;         // above what was in use when the stage began
};

template <typename Work>
Figures measure(Work work)
{
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    const std::clock_t processorStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    const double processor = 1000.0 * double(std::clock() - processorStart) / CLOCKS_PER_SEC;
    return {spent.count(), processor, double(peakBytes.load() - before) / (1024.0 * 1024.0)};
}

std::string listText(std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += i ? "," : "";
        text += R"({"data":"0201050d00c800","name":"Switch )" + std::to_string(i + 1) + R"(","Icon":"71"})";
    }
    return text + "]";
}

void report(const char *stage, std::size_t count, const Figures &f)
{
    std::printf("%s, %zu items: %.2f ms (%.2f ms processor), peak heap %.2f MB\n", stage, count, f.milliseconds,
                f.processorMilliseconds, f.peakMegabytes);
}

} // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *pointer) noexcept { release(pointer); }
void operator delete[](void *pointer) noexcept { release(pointer); }
void operator delete(void *pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void *pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void *pointer, const std::nothrow_t &) noexcept { release(pointer); }
void operator delete[](void *pointer, const std::nothrow_t &) noexcept { release(pointer); }

int main()
{
    std::size_t sink = 0;
    const int runs = benchRuns(10);
    std::printf("lists longer than the %zu items a list may hold (best of %d runs):\n", maxListItems, runs);
    for (const std::size_t count : {std::size_t(6000), std::size_t(10000)}) {
        const std::string text = listText(count);
        const ItemList items(count, ConfigItem{{"data", "0201050d00c800"}, {"name", "Switch"}, {"Icon", "71"}});
        Figures parse{1e9, 0, 0}, refuse{1e9, 0, 0}, warnings{1e9, 0, 0};
        const auto best = [](Figures &kept, const Figures &f) {
            if (f.milliseconds < kept.milliseconds)
                kept = f;
        };
        for (int run = 0; run < runs; ++run) {
            best(parse, measure([&] { sink += parseJsonText(text).value.size(); }));
            best(refuse, measure([&] {
                std::string error;
                sink += itemsFromJsonText(text, &error).has_value() + error.size();
            }));
            // What the window works out for the cards, were such a list let in.
            best(warnings, measure([&] {
                const auto findings = analysePins(items, "ESP8266");
                const auto perItem = findingsPerItem(findings, items.size());
                sink += findings.size() + perItem.size();
            }));
        }
        report("JSON text read", count, parse);
        report("read and refused as an item list", count, refuse);
        report("pin findings and per-item warnings", count, warnings);
    }
    return sink == 0 ? 1 : 0;
}
