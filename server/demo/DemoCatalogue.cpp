// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/demo/DemoCatalogue.h"

#include <cstdio>
#include <string>

namespace zorvane::server {

namespace {

// Sizes are in bytes with binary units; for example, 12 * kGiB is 12884901888.
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kGiB = 1024 * kMiB;

// pick indexes these arrays by position, so reordering, adding or removing a word changes every
// later output for a given seed.
const char* const kEnglish[] = {
    "Silent", "River",  "Night",   "Harbor",   "Garden",    "Winter",  "Summer",  "Journey",
    "Shadow", "Light",  "Ocean",   "Mountain", "City",      "Dream",   "Echo",    "Star",
    "Forest", "Empire", "Secret",  "Hunter",   "Detective", "Kitchen", "Academy", "Kingdom",
    "Robot",  "Galaxy", "Road",    "Home",     "Signal",    "Atlas",   "Paper",   "Lantern",
    "Copper", "Glass",  "Thunder", "Falcon",   "Orchard",   "Compass", "Harvest", "Voyage"};
const char* const kChinese[] = {"星河", "归途", "长夜", "山海",   "风雪", "春晓", "故乡", "远方",
                                "少年", "江湖", "城市", "海岸",   "森林", "记忆", "旅人", "灯火",
                                "月光", "黎明", "秘密", "花园",   "列车", "天空", "猎人", "侦探",
                                "厨房", "学院", "王国", "机器人", "宇宙", "信号", "纸鸢", "灯笼",
                                "铜镜", "玻璃", "雷声", "猎鹰",   "果园", "罗盘", "丰收", "远航"};
// These joining characters are placed between two kChinese words by chineseFilm and chineseBook.
const char* const kChineseLinks[] = {"的", "与", "之", "和", "在"};
const char* const kResolutions[] = {"720p", "1080p", "2160p"};
const char* const kSources[] = {"BluRay", "WEB-DL", "HDTV", "DVDRip", "WEBRip"};
const char* const kCodecs[] = {"x264", "x265", "HEVC", "AVC"};
const char* const kVideoFiles[] = {"mkv", "mp4", "avi", "rmvb"};
const char* const kChineseTags[] = {"国语中字", "双语字幕", "中英双字",
                                    "粤语中字", "高清",     "蓝光版"};
const char* const kAudioFormats[] = {"FLAC", "MP3 320K", "APE", "WAV"};
const char* const kBookFiles[] = {"epub", "pdf", "mobi", "azw3", "txt"};
const char* const kSoftware[] = {"PhotoTool", "OfficeSuite", "CodeEditor", "MediaPlayer",
                                 "ZipMaster", "DemoLinux",   "NoteKeeper", "MapViewer"};
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* const kGiven[] = {"明", "华", "静", "伟", "芳", "磊", "洋", "婷", "强", "雪"};

// Values are zero-padded to two digits, so 7 becomes "07"; the 8-byte buffer fits up to seven
// digits, and snprintf cuts anything longer.
std::string twoDigits(std::int64_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

} // namespace

// m_state is the only state, so two catalogues built from the same seed produce the same links.
DemoCatalogue::DemoCatalogue(std::uint64_t seed) : m_state(seed)
{}

std::uint64_t DemoCatalogue::random()
{
    // SplitMix64: the same numbers on every platform and library.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    // Every call advances m_state, so what a seed produces depends on how many draws each method
    // makes and in what order.
    return z ^ (z >> 31);
}

std::uint64_t DemoCatalogue::below(std::uint64_t bound)
{
    // bound must not be zero, because the reduction is a modulo; every caller passes a positive
    // constant or array size.
    return random() % bound;
}

std::int64_t DemoCatalogue::between(std::int64_t low, std::int64_t high)
{
    // Both ends are included: between(1, 8) draws below(8) and adds 1, giving 1 to 8. high must
    // not be below low.
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low + 1)));
}

template <std::size_t N> const char* DemoCatalogue::pick(const char* const (&words)[N])
{
    // N is deduced from the array, so no separate count has to match the list.
    return words[below(N)];
}

std::string DemoCatalogue::film()
{
    // The result has the form "Echo.Star.1999.1080p.BluRay.x264.mkv".
    return std::string(pick(kEnglish)) + "." + pick(kEnglish) + "." +
           std::to_string(between(1975, 2025)) + "." + pick(kResolutions) + "." + pick(kSources) +
           "." + pick(kCodecs) + "." + pick(kVideoFiles);
}

std::string DemoCatalogue::chineseFilm()
{
    // The result has the form "[星河的归途][2010][1080p][高清].mkv".
    return std::string("[") + pick(kChinese) + pick(kChineseLinks) + pick(kChinese) + "][" +
           std::to_string(between(1985, 2025)) + "][" + pick(kResolutions) + "][" +
           pick(kChineseTags) + "]." + pick(kVideoFiles);
}

std::string DemoCatalogue::episode()
{
    // Seasons run 1 to 8 and episodes 1 to 24, both padded, as in
    // "Night.River.S03E12.720p.WEB-DL.mkv".
    return std::string(pick(kEnglish)) + "." + pick(kEnglish) + ".S" + twoDigits(between(1, 8)) +
           "E" + twoDigits(between(1, 24)) + "." + pick(kResolutions) + "." + pick(kSources) +
           ".mkv";
}

std::string DemoCatalogue::chineseEpisode()
{
    // The episode number runs 1 to 40, between 第 and 集.
    return std::string(pick(kChinese)) + pick(kChinese) + "第" + twoDigits(between(1, 40)) + "集." +
           pick(kChineseTags) + ".mp4";
}

std::string DemoCatalogue::music()
{
    return std::string("The ") + pick(kEnglish) + " Band - " + pick(kEnglish) + " " +
           pick(kEnglish) + " (" + std::to_string(between(1965, 2025)) + ") [" +
           pick(kAudioFormats) + "].zip";
}

std::string DemoCatalogue::chineseMusic()
{
    // The year sits in full-width parentheses, followed by the audio format and ".rar".
    return std::string(pick(kSurnames)) + pick(kGiven) + " - " + pick(kChinese) + pick(kChinese) +
           "（" + std::to_string(between(1985, 2025)) + "）[" + pick(kAudioFormats) + "].rar";
}

std::string DemoCatalogue::book()
{
    return std::string("The ") + pick(kEnglish) + " of " + pick(kEnglish) + " - " + pick(kEnglish) +
           " Writer." + pick(kBookFiles);
}

std::string DemoCatalogue::chineseBook()
{
    return std::string("《") + pick(kChinese) + pick(kChineseLinks) + pick(kChinese) + "》" +
           pick(kSurnames) + pick(kGiven) + "著." + pick(kBookFiles);
}

std::string DemoCatalogue::software()
{
    // The file ends in iso when below(3) draws 0, so about one time in three, and in exe
    // otherwise.
    return std::string(pick(kSoftware)) + "_" + std::to_string(between(1, 12)) + "." +
           std::to_string(between(0, 9)) + "_setup." + (below(3) == 0 ? "iso" : "exe");
}

Ed2kLink DemoCatalogue::next()
{
    Ed2kLink link;
    // The twenty outcomes are weighted as 4 films, 4 Chinese films, 2 episodes, 3 Chinese
    // episodes, 2 music, 2 Chinese music, 1 book, 1 Chinese book and 1 software (only 19 falls to
    // default).
    switch (below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
        link.name = film();
        // Each kind draws its size with both ends included, here from 700 MiB to 12 GiB.
        link.size = between(700 * kMiB, 12 * kGiB);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        link.name = chineseFilm();
        link.size = between(700 * kMiB, 8 * kGiB);
        break;
    case 8:
    case 9:
        link.name = episode();
        link.size = between(200 * kMiB, 2 * kGiB);
        break;
    case 10:
    case 11:
    case 12:
        link.name = chineseEpisode();
        link.size = between(150 * kMiB, 1500 * kMiB);
        break;
    case 13:
    case 14:
        link.name = music();
        link.size = between(60 * kMiB, 900 * kMiB);
        break;
    case 15:
    case 16:
        link.name = chineseMusic();
        link.size = between(40 * kMiB, 700 * kMiB);
        break;
    case 17:
        link.name = book();
        link.size = between(300 * kKiB, 40 * kMiB);
        break;
    case 18:
        link.name = chineseBook();
        link.size = between(200 * kKiB, 30 * kMiB);
        break;
    default:
        link.name = software();
        link.size = between(5 * kMiB, 4700 * kMiB);
        break;
    }
    // The hash is 32 uppercase hex digits taken from two 64-bit draws, lowest nibble first. It is
    // drawn after the name and size.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = random();
        for (int i = 0; i < 16; ++i) {
            link.hash += kHex[bits & 0x0F];
            bits >>= 4;
        }
    }
    return link;
}

void DemoCatalogue::write(std::ostream& out, std::int64_t count, std::uint64_t seed)
{
    // Every header line starts with '#'. The seed and count are written out so the same file can
    // be made again.
    out << "# Zorvane demo catalogue: generated demo data, not real files. The names are made\n"
           "# up and the hashes are random; the links lead nowhere. Written by\n"
           "# zorvane-demo-catalogue (seed "
        << seed << ", " << count << " links).\n";
    // Each call starts a fresh generator for the seed, so a smaller count gives exactly the first
    // lines of a larger one.
    DemoCatalogue catalogue(seed);
    for (std::int64_t i = 0; i < count; ++i) {
        out << catalogue.next().toString() << '\n';
    }
}

} // namespace zorvane::server
