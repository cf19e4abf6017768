/*
 * Turns surah numbers into display text from two separate fixed tables: a private Latin array read
 * by position and a public Arabic map read by key. Only surahLatin reads the Latin array, and
 * surahAyahLatin builds its range labels on top of it, so a number outside the table gets the same
 * fallback text in both. The tables don't change after start-up, so the two functions keep no
 * state between calls.
 */
#include "mushaf/surah_names.h"

#include <array>

namespace td {
namespace {

// Position carries the meaning: surah n sits at index n - 1, so Al-Kahf, surah 18, is at index 17.
// Dropping an entry still compiles: the later names shift by one and the last slot becomes a null
// pointer, from which surahLatin can't build a string.
const std::array<const char*, 114> kLatin{
    "Al-Fatihah",  "Al-Baqarah",   "Ali 'Imran",   "An-Nisa'",      "Al-Ma'idah",   "Al-An'am",      "Al-A'raf",
    "Al-Anfal",    "At-Taubah",    "Yunus",        "Hud",           "Yusuf",        "Ar-Ra'd",       "Ibrahim",
    "Al-Hijr",     "An-Nahl",      "Al-Isra'",     "Al-Kahf",       "Maryam",       "Taha",          "Al-Anbiya'",
    "Al-Hajj",     "Al-Mu'minun",  "An-Nur",       "Al-Furqan",     "Asy-Syu'ara'", "An-Naml",       "Al-Qasas",
    "Al-'Ankabut", "Ar-Rum",       "Luqman",       "As-Sajdah",     "Al-Ahzab",     "Saba'",         "Fatir",
    "Yasin",       "As-Saffat",    "Sad",          "Az-Zumar",      "Gafir",        "Fussilat",      "Asy-Syura",
    "Az-Zukhruf",  "Ad-Dukhan",    "Al-Jasiyah",   "Al-Ahqaf",      "Muhammad",     "Al-Fath",       "Al-Hujurat",
    "Qaf",         "Az-Zariyat",   "At-Tur",       "An-Najm",       "Al-Qamar",     "Ar-Rahman",     "Al-Waqi'ah",
    "Al-Hadid",    "Al-Mujadilah", "Al-Hasyr",     "Al-Mumtahanah", "As-Saff",      "Al-Jumu'ah",    "Al-Munafiqun",
    "At-Tagabun",  "At-Talaq",     "At-Tahrim",    "Al-Mulk",       "Al-Qalam",     "Al-Haqqah",     "Al-Ma'arij",
    "Nuh",         "Al-Jinn",      "Al-Muzzammil", "Al-Muddassir",  "Al-Qiyamah",   "Al-Insan",      "Al-Mursalat",
    "An-Naba'",    "An-Nazi'at",   "'Abasa",       "At-Takwir",     "Al-Infitar",   "Al-Mutaffifin", "Al-Insyiqaq",
    "Al-Buruj",    "At-Tariq",     "Al-A'la",      "Al-Gasyiyah",   "Al-Fajr",      "Al-Balad",      "Asy-Syams",
    "Al-Lail",     "Ad-Duha",      "Asy-Syarh",    "At-Tin",        "Al-'Alaq",     "Al-Qadr",       "Al-Bayyinah",
    "Az-Zalzalah", "Al-'Adiyat",   "Al-Qari'ah",   "At-Takasur",    "Al-'Asr",      "Al-Humazah",    "Al-Fil",
    "Quraisy",     "Al-Ma'un",     "Al-Kausar",    "Al-Kafirun",    "An-Nasr",      "Al-Lahab",      "Al-Ikhlas",
    "Al-Falaq",    "An-Nas",
};

}  // namespace

// The header's extern declaration gives this map external linkage; a const at namespace scope
// would otherwise be local to this file. It is filled at run time during start-up, so static
// initialisers in other files can't rely on its contents. Being const it has no operator[]: use
// find, or at, which throws for a missing number.
const std::map<int, std::string> surahArabic{
    {1, "الفاتحة"},    {2, "البقرة"},   {3, "آل عمران"},   {4, "النساء"},     {5, "المائدة"},   {6, "الأنعام"},
    {7, "الأعراف"},    {8, "الأنفال"},  {9, "التوبة"},     {10, "يونس"},      {11, "هود"},      {12, "يوسف"},
    {13, "الرعد"},     {14, "ابراهيم"}, {15, "الحجر"},     {16, "النحل"},     {17, "الإسراء"},  {18, "الكهف"},
    {19, "مريم"},      {20, "طه"},      {21, "الأنبياء"},  {22, "الحج"},      {23, "المؤمنون"}, {24, "النور"},
    {25, "الفرقان"},   {26, "الشعراء"}, {27, "النمل"},     {28, "القصص"},     {29, "العنكبوت"}, {30, "الروم"},
    {31, "لقمان"},     {32, "السجدة"},  {33, "الأحزاب"},   {34, "سبإ"},       {35, "فاطر"},     {36, "يس"},
    {37, "الصافات"},   {38, "ص"},       {39, "الزمر"},     {40, "غافر"},      {41, "فصلت"},     {42, "الشورى"},
    {43, "الزخرف"},    {44, "الدخان"},  {45, "الجاثية"},   {46, "الأحقاف"},   {47, "محمد"},     {48, "الفتح"},
    {49, "الحجرات"},   {50, "ق"},       {51, "الذاريات"},  {52, "الطور"},     {53, "النجم"},    {54, "القمر"},
    {55, "الرحمن"},    {56, "الواقعة"}, {57, "الحديد"},    {58, "المجادلة"},  {59, "الحشر"},    {60, "الممتحنة"},
    {61, "الصف"},      {62, "الجمعة"},  {63, "المنافقون"}, {64, "التغابن"},   {65, "الطلاق"},   {66, "التحريم"},
    {67, "الملك"},     {68, "القلم"},   {69, "الحاقة"},    {70, "المعارج"},   {71, "نوح"},      {72, "الجن"},
    {73, "المزمل"},    {74, "المدثر"},  {75, "القيامة"},   {76, "الانسان"},   {77, "المرسلات"}, {78, "النبإ"},
    {79, "النازعات"},  {80, "عبس"},     {81, "التكوير"},   {82, "الإنفطار"},  {83, "المطففين"}, {84, "الإنشقاق"},
    {85, "البروج"},    {86, "الطارق"},  {87, "الأعلى"},    {88, "الغاشية"},   {89, "الفجر"},    {90, "البلد"},
    {91, "الشمس"},     {92, "الليل"},   {93, "الضحى"},     {94, "الشرح"},     {95, "التين"},    {96, "العلق"},
    {97, "القدر"},     {98, "البينة"},  {99, "الزلزلة"},   {100, "العاديات"}, {101, "القارعة"}, {102, "التكاثر"},
    {103, "العصر"},    {104, "الهمزة"}, {105, "الفيل"},    {106, "قريش"},     {107, "الماعون"}, {108, "الكوثر"},
    {109, "الكافرون"}, {110, "النصر"},  {111, "المسد"},    {112, "الإخلاص"},  {113, "الفلق"},   {114, "الناس"},
};

std::string surahLatin(std::int64_t n) {
  // The range is tested on the signed 64-bit value before the cast; without that, 0 would become
  // index -1 and wrap to a huge unsigned one.
  if (n >= 1 && n <= 114) return kLatin[static_cast<std::size_t>(n - 1)];
  return "Surah " + std::to_string(n);
}

// Works from the start outwards: the first end is always written in full, and the second end
// repeats only what differs. Ayah numbers are not checked against the surah's length.
std::string surahAyahLatin(std::int64_t surahStart, std::int64_t ayahStart, std::int64_t surahEnd,
                           std::int64_t ayahEnd) {
  std::string first = surahLatin(surahStart) + " " + std::to_string(ayahStart);
  if (surahStart == surahEnd) {
    if (ayahStart == ayahEnd) return first;
    // Within one surah the dash has no spaces and the name isn't repeated: 18, 1, 18, 10 gives
    // "Al-Kahf 1–10".
    return first + "\u2013" + std::to_string(ayahEnd);
  }
  // Across surahs each end contains spaces itself, so the dash is spaced to keep them apart: 113,
  // 1, 114, 6 gives "Al-Falaq 1 – An-Nas 6".
  return first + " \u2013 " + surahLatin(surahEnd) + " " + std::to_string(ayahEnd);
}

}  // namespace td
