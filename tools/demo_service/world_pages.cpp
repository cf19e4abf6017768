// Mushaf pages 1, 2 and 604 with their Unicode words as glyph texts, and Debian's Amiri served as
// their page fonts (the service's real fonts map each word to a private-use code point instead).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world.h"

using td::fake::Json;
using td::fake::Request;

namespace {

const char* const kAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

struct Ayah {
  int line;
  int surah;
  int ayah;
  std::vector<const char*> words;
};

struct DemoPage {
  int page;
  long long firstWordId;
  std::vector<Ayah> ayahs;  // an ayah that runs over two lines is listed once per line
};

std::string arabicDigits(int n) {
  static const char* digits[] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
  std::string s;
  for (char c : std::to_string(n)) s += digits[c - '0'];
  return s;
}

// Word ids run in reading order; every ayah ends in its sign, a glyph without word id.
Json layoutOf(const DemoPage& p) {
  Json words = Json::array();
  long long id = p.firstWordId;
  for (std::size_t i = 0; i < p.ayahs.size(); ++i) {
    const Ayah& a = p.ayahs[i];
    for (const char* w : a.words)
      words.push_back(
          {{"word_id", id++}, {"line", a.line}, {"glyph", std::string(w) + " "}, {"surah", a.surah}, {"ayah", a.ayah}});
    bool continues = i + 1 < p.ayahs.size() && p.ayahs[i + 1].surah == a.surah && p.ayahs[i + 1].ayah == a.ayah;
    if (!continues)
      words.push_back(
          {{"line", a.line}, {"glyph", "۝" + arabicDigits(a.ayah) + " "}, {"surah", a.surah}, {"ayah", a.ayah}});
  }
  char font[16];
  std::snprintf(font, sizeof font, "QCF2%03d", p.page);
  return {{"page", p.page}, {"font", font}, {"words", words}};
}

std::vector<DemoPage> demoPages() {
  return {
      {1,
       1,
       {{2, 1, 1, {"بِسْمِ", "ٱللَّهِ", "ٱلرَّحْمَٰنِ", "ٱلرَّحِيمِ"}},
        {3, 1, 2, {"ٱلْحَمْدُ", "لِلَّهِ", "رَبِّ", "ٱلْعَٰلَمِينَ"}},
        {4, 1, 3, {"ٱلرَّحْمَٰنِ", "ٱلرَّحِيمِ"}},
        {4, 1, 4, {"مَٰلِكِ", "يَوْمِ", "ٱلدِّينِ"}},
        {5, 1, 5, {"إِيَّاكَ", "نَعْبُدُ", "وَإِيَّاكَ", "نَسْتَعِينُ"}},
        {6, 1, 6, {"ٱهْدِنَا", "ٱلصِّرَٰطَ", "ٱلْمُسْتَقِيمَ"}},
        {6, 1, 7, {"صِرَٰطَ", "ٱلَّذِينَ"}},
        {7, 1, 7, {"أَنْعَمْتَ", "عَلَيْهِمْ", "غَيْرِ", "ٱلْمَغْضُوبِ"}},
        {8, 1, 7, {"عَلَيْهِمْ", "وَلَا", "ٱلضَّآلِّينَ"}}}},
      {2,
       30,
       {{3, 2, 1, {"الٓمٓ"}},
        {3, 2, 2, {"ذَٰلِكَ", "ٱلْكِتَٰبُ", "لَا", "رَيْبَ"}},
        {4, 2, 2, {"فِيهِ", "هُدًى", "لِّلْمُتَّقِينَ"}},
        {4, 2, 3, {"ٱلَّذِينَ", "يُؤْمِنُونَ", "بِٱلْغَيْبِ"}},
        {5, 2, 3, {"وَيُقِيمُونَ", "ٱلصَّلَوٰةَ", "وَمِمَّا", "رَزَقْنَٰهُمْ", "يُنفِقُونَ"}},
        {6, 2, 4, {"وَٱلَّذِينَ", "يُؤْمِنُونَ", "بِمَآ", "أُنزِلَ", "إِلَيْكَ", "وَمَآ"}},
        {7, 2, 4, {"أُنزِلَ", "مِن", "قَبْلِكَ", "وَبِٱلْءَاخِرَةِ", "هُمْ", "يُوقِنُونَ"}},
        {8, 2, 5, {"أُو۟لَٰٓئِكَ", "عَلَىٰ", "هُدًى", "مِّن", "رَّبِّهِمْ"}},
        {9, 2, 5, {"وَأُو۟لَٰٓئِكَ", "هُمُ", "ٱلْمُفْلِحُونَ"}}}},
      {604,
       77372,
       {{2, 112, 1, {"قُلْ", "هُوَ", "ٱللَّهُ", "أَحَدٌ"}},
        {2, 112, 2, {"ٱللَّهُ", "ٱلصَّمَدُ"}},
        {3, 112, 3, {"لَمْ", "يَلِدْ", "وَلَمْ", "يُولَدْ"}},
        {3, 112, 4, {"وَلَمْ", "يَكُن", "لَّهُۥ", "كُفُوًا", "أَحَدٌۢ"}},
        {6, 113, 1, {"قُلْ", "أَعُوذُ", "بِرَبِّ", "ٱلْفَلَقِ"}},
        {6, 113, 2, {"مِن", "شَرِّ", "مَا", "خَلَقَ"}},
        {7, 113, 3, {"وَمِن", "شَرِّ", "غَاسِقٍ", "إِذَا", "وَقَبَ"}},
        {7, 113, 4, {"وَمِن", "شَرِّ", "ٱلنَّفَّٰثَٰتِ", "فِى", "ٱلْعُقَدِ"}},
        {8, 113, 5, {"وَمِن", "شَرِّ", "حَاسِدٍ", "إِذَا", "حَسَدَ"}},
        {11, 114, 1, {"قُلْ", "أَعُوذُ", "بِرَبِّ", "ٱلنَّاسِ"}},
        {11, 114, 2, {"مَلِكِ", "ٱلنَّاسِ"}},
        {11, 114, 3, {"إِلَٰهِ", "ٱلنَّاسِ"}},
        {12, 114, 4, {"مِن", "شَرِّ", "ٱلْوَسْوَاسِ", "ٱلْخَنَّاسِ"}},
        {13, 114, 5, {"ٱلَّذِى", "يُوَسْوِسُ", "فِى", "صُدُورِ", "ٱلنَّاسِ"}},
        {14, 114, 6, {"مِنَ", "ٱلْجِنَّةِ", "وَٱلنَّاسِ"}}}},
  };
}

}  // namespace

DEMO_WORLD_PART(pages, 50) {
  auto pages = demoPages();
  Json layouts = Json::object();
  for (const auto& p : pages) layouts[std::to_string(p.page)] = layoutOf(p);
  world.data["page_layouts"] = layouts;  // the engine part derives the words' phoneme tokens from them
  world.fake.on("GET", "/pages/:page", [layouts](const Request& r) {
    auto it = layouts.find(r.param("page"));
    if (it == layouts.end()) return td::fake::detail(404, "halaman tidak ada di dunia demo");
    return td::fake::json(200, *it);
  });

  std::ifstream in(kAmiri, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string font = bytes.str();
  if (font.empty()) std::fprintf(stderr, "demo_service: %s missing, page fonts answer 404\n", kAmiri);
  for (const auto& p : pages) {
    char path[32];
    std::snprintf(path, sizeof path, "/fonts/QCF2%03d.ttf", p.page);
    if (!font.empty()) world.fake.serveBlob(path, font, {.contentType = "font/ttf"});
  }
}
