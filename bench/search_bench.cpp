// Search on every keystroke: ranked results over a realistic history, index updates, and
// a plain memmem scan over the same folded bytes as the floor.
#include "core/Search.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace vellumor;

namespace {

// Words with two-byte and three-byte characters are mixed in so that folding has more than ASCII
// to handle. The benchmark queries rely on words from this list, so removing "report" or "friday"
// would change what they match.
const std::vector<std::string> words{
    "the",     "report",   "meeting", "notes",   "march",    "budget",  "project", "deadline", "client",
    "invoice", "password", "server",  "deploy",  "review",   "draft",   "update",  "table",    "value",
    "return",  "function", "const",   "string",  "error",    "warning", "config",  "release",  "version",
    "please",  "thanks",   "tomorrow", "friday", "office",   "address", "phone",   "number",   "quarter",
    "café",    "naïve",    "Größe",   "Straße",  "résumé",   "日本語",  "東京",    "Привет",  "Ελλάδα",
    "and",     "for",      "with",    "from",    "this",     "that",    "have",    "will",     "about",
};
const std::vector<std::string> apps{"Safari",  "Firefox", "Terminal",    "Visual Studio Code", "Slack",
                                    "Mail",    "Notes",   "Préférences", "LibreOffice Writer", "GIMP"};
const std::vector<std::string> hosts{"example.com", "github.com", "news.ycombinator.com", "wikipedia.org",
                                     "docs.python.org", "www.bbc.co.uk"};

// The same number gives the same id in every run. Two 64-bit draws fill the 16 bytes.
UUID idFor(std::uint64_t number) {
    UUID id;
    std::mt19937_64 random(number * 7919 + 17);
    const std::uint64_t a = random(), b = random();
    std::memcpy(id.bytes.data(), &a, 8);
    std::memcpy(id.bytes.data() + 8, &b, 8);
    return id;
}

std::string sentence(std::mt19937& random, std::size_t length) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> punctuation(0, 11);
    // The length is a lower bound: the text ends with the first word that reaches it, so it can
    // run over by a word and its punctuation.
    while (text.size() < length) {
        std::string word = words[pick(random)];
        if (text.empty() || text.back() == '\n') {
            // Changes a single byte, so in the default C locale words that start with a multi-byte
            // character stay as they are.
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        text += word;
        const int mark = punctuation(random);
        // Of twelve equally likely marks, one ends a sentence, one breaks the line after a comma,
        // one starts a new paragraph and the other nine are plain spaces.
        text += mark == 0 ? ". " : mark == 1 ? ",\n" : mark == 2 ? "\n\n" : " ";
    }
    return text;
}

// Mostly short texts, some long ones (code, logs, articles), links, file lists and
// pictures; a source application on most.
std::vector<ClipItem> history(std::size_t count, std::uint32_t seed = 42) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<ClipItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ClipItem item;
        // Histories from different seeds get ids from separate ranges, as long as they hold fewer
        // than 1000003 items.
        item.id = idFor(i + seed * 1000003ULL);
        const int roll = percent(random);
        // The limits add up, so the shares are 55 % short texts, 11 % medium, 2 % long, 14 %
        // links, 10 % files and the remaining 8 % pictures. Changing one limit shifts the share of
        // the next kind too.
        if (roll < 55) {
            item.kind = ClipKind::text;
            item.text = sentence(random, std::uniform_int_distribution<std::size_t>(10, 200)(random));
        } else if (roll < 66) {
            item.kind = ClipKind::text;
            item.text = sentence(random, std::uniform_int_distribution<std::size_t>(200, 2000)(random));
        } else if (roll < 68) {
            item.kind = ClipKind::text;
            item.text = sentence(random, std::uniform_int_distribution<std::size_t>(2000, 20000)(random));
        } else if (roll < 82) {
            item.kind = ClipKind::link;
            item.text = "https://" + hosts[random() % hosts.size()] + "/" + words[random() % words.size()] + "/" +
                        std::to_string(random() % 100000) + "?ref=" + words[random() % words.size()];
        } else if (roll < 92) {
            item.kind = ClipKind::file;
            const int files = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < files; ++f) {
                item.filePaths.push_back("/home/anna/Documents/" + words[random() % words.size()] + "/" +
                                         words[random() % words.size()] + "_" + std::to_string(random() % 1000) +
                                         (f % 2 ? ".pdf" : ".png"));
            }
        } else {
            item.kind = ClipKind::image;
        }
        if (percent(random) < 85) {
            item.sourceAppName = apps[random() % apps.size()];
        }
        item.isPinned = percent(random) < 2;
        items.push_back(std::move(item));
    }
    return items;
}

struct Dataset {
    std::vector<ClipItem> items;
    SearchIndex index;
    std::size_t foldedBytes = 0;
};

// The library may call a benchmark several times while it settles on a number of iterations, and
// several benchmarks share a size, so each size is built once and kept. The returned reference
// stays valid because map entries do not move.
const Dataset& dataset(std::size_t count) {
    static std::map<std::size_t, Dataset> cache;
    auto found = cache.find(count);
    if (found == cache.end()) {
        Dataset made;
        made.items = history(count);
        made.index.update(made.items);
        for (const ClipItem& item : made.items) {
            // Not checked for a missing entry, because the index was updated with this very list
            // just above.
            const auto entry = made.index.find(item.id);
            made.foldedBytes += entry->primary.size() + entry->secondary.size();
        }
        found = cache.emplace(count, std::move(made)).first;
    }
    return found->second;
}

// One word, a word with an unfinished second one, three words, and letters that occur in order in
// "tomorrow" but not next to each other.
const std::vector<std::string> queries{"report", "report frid", "meeting notes march", "tmr"};

void Results(benchmark::State& state) {
    // The first argument is the number of items and the second an index into queries, in the order
    // queryArguments sets them.
    const Dataset& data = dataset(static_cast<std::size_t>(state.range(0)));
    const std::string& query = queries[static_cast<std::size_t>(state.range(1))];
    std::size_t matched = 0;
    for (auto _ : state) {
        const auto positions = data.index.rankedPositions(query, ClipFilter::all, data.items);
        matched = positions.size();
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetLabel("\"" + query + "\"");
    state.counters["matches"] = static_cast<double>(matched);
    state.counters["MB"] = static_cast<double>(data.foldedBytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.foldedBytes));
}

// The full answer as the model receives it, copies of the matching items included.
void ResultsWithItems(benchmark::State& state) {
    const Dataset& data = dataset(static_cast<std::size_t>(state.range(0)));
    const std::string& query = queries[static_cast<std::size_t>(state.range(1))];
    for (auto _ : state) {
        const auto results = data.index.results(query, ClipFilter::all, data.items);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel("\"" + query + "\"");
}

// The floor: memmem of every token over every entry's folded text, nothing else.
void MemmemFloor(benchmark::State& state) {
    const Dataset& data = dataset(static_cast<std::size_t>(state.range(0)));
    const auto tokens = SearchIndex::tokens(queries[static_cast<std::size_t>(state.range(1))]);
    std::vector<std::string_view> texts;
    for (const ClipItem& item : data.items) {
        // Collected before the timed loop, so looking entries up by id is not part of the floor.
        texts.push_back(data.index.find(item.id)->primary);
    }
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const std::string& token : tokens) {
            for (const std::string_view text : texts) {
                // Adds one for each pair of token and text that match, so an entry can count
                // several times. The sum exists to keep the scan from being optimised away.
                hits += memmem(text.data(), text.size(), token.data(), token.size()) != nullptr;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("\"" + queries[static_cast<std::size_t>(state.range(1))] + "\"");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.foldedBytes * tokens.size()));
}

void UpdateNewEntries(benchmark::State& state) {
    const std::vector<ClipItem> items = history(static_cast<std::size_t>(state.range(0)), 7);
    std::size_t bytes = 0;
    for (const ClipItem& item : items) {
        bytes += item.text.size();
    }
    for (auto _ : state) {
        // A new index each time, so no entry is known from an earlier iteration and all of them
        // have to be processed.
        SearchIndex index;
        index.update(items);
        benchmark::DoNotOptimize(index.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// One new copy at the front of a list whose other entries are all known.
void UpdateOneNewEntry(benchmark::State& state) {
    std::vector<ClipItem> items = history(static_cast<std::size_t>(state.range(0)), 9);
    SearchIndex index(items);
    ClipItem fresh;
    fresh.text = "a new copy";
    items.insert(items.begin(), fresh);
    std::uint64_t serial = 1;
    for (auto _ : state) {
        // A new id makes the front item unknown to the index again, while the one from the
        // previous iteration is no longer in the list. The ids from idFor(1) upwards stay clear of
        // this history's, which start at 9 × 1000003.
        items.front().id = idFor(serial++);
        index.update(items);
    }
}

void Fold(benchmark::State& state) {
    const bool ascii = state.range(0) == 0;
    std::mt19937 random(3);
    std::string text;
    while (text.size() < 1000000) {
        const std::string& word = words[random() % words.size()];
        // Bytes of multi-byte characters are negative where char is signed, so this test keeps
        // pure ASCII words and drops the others.
        if (!ascii || std::all_of(word.begin(), word.end(), [](char c) { return c > 0; })) {
            text += word + " ";
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchIndex::fold(text));
    }
    state.SetLabel(ascii ? "ASCII words" : "mixed words");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void queryArguments(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t count : {10000, 100000}) {
        for (std::int64_t query = 0; query < static_cast<std::int64_t>(queries.size()); ++query) {
            // Two sizes and four queries give eight runs for each benchmark that uses this.
            benchmark->Args({count, query});
        }
    }
}

}  // namespace

// Registration happens during static initialisation, and queryArguments reads the size of queries
// at that point, so these lines must stay below its definition. The histories themselves are built
// later, when a benchmark first asks for them.
BENCHMARK(Results)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(MemmemFloor)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultsWithItems)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateNewEntries)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateOneNewEntry)->Arg(10000)->Unit(benchmark::kMillisecond);
// Argument 0 folds ASCII words alone, 1 the mixed list.
BENCHMARK(Fold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
