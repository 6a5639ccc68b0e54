// The catalogue of messages: every Russian template with its English one. One section per file that
// says them; a new message goes into its file's section (the catalogue test checks both languages).
#include "model/messages.h"

#include <array>

namespace kelvora {

namespace {

// Each row pairs a Russian template, the lookup key, with its English one. The key is compared
// byte by byte, so it has to equal the text passed to Say, down to the final period and the
// capital: "Температура отпуска {} °C ниже 0 °C." and the same words in lower case without the
// period are two rows. Both templates receive the same argument list and {} is filled by position,
// so the English wording must name the values in the Russian order or number them as {N}. Adjacent
// literals in a row join without a blank, which is why the first piece ends with one. Limits
// spelled out in a template, such as 0.0001 and 1e10, change in both languages and at the caller.
constexpr CatalogueEntry Entries[] = {
    // model/composition
    {"\"{}\" не является числом.", "\"{}\" is not a number."},
    {"сумма содержаний {} % больше {} %", "the contents add up to {} % (more than {} %)"},
    {"{} = {} % вне пределов от 0 до {} %", "{} = {} % is outside 0 .. {} %"},
    {"сумма содержаний {} % больше 100 %", "the contents add up to {} %, more than 100 %"},
    {"содержание {} {} % вне пределов от 0 до 100 %", "content {} {} % is outside 0 .. 100 %"},
    {"При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.",
     "With carbon below 0.1 or above 0.7 % the model does not hold."},
    {"Сумма легирующих не должна превышать 10%.", "The alloying elements should not add up to more than 10 %."},

    // model/continuous_cooling
    {"Критические температуры A1, A3, Ms не рассчитаны: термокинетическая диаграмма не строится.",
     "The critical temperatures A1, A3, Ms are not computed: no continuous-cooling diagram."},
    {"Критические температуры несовместимы (нужно Ms ниже A1 и A3): термокинетическая диаграмма не строится.",
     "The critical temperatures do not fit together (Ms must lie below A1 and A3): no continuous-cooling "
     "diagram."},
    {"Кривая {} задана неверно: термокинетическая диаграмма не строится.",
     "Curve {} is malformed: no continuous-cooling diagram."},
    {"Время в носу кривой {} {} с вне пределов от 0.0001 до 1e10 с: термокинетическая диаграмма не строится.",
     "The nose time of curve {}, {} s, is outside 0.0001 .. 1e10 s: no continuous-cooling diagram."},
    {"Кривые начала превращения Fs, Ps и Bs не построены: термокинетическая диаграмма не строится.",
     "None of the start curves Fs, Ps and Bs is built: no continuous-cooling diagram."},
    {"Температура аустенитизации {} °C вне пределов от A1 = {} до {} °C.",
     "Austenitizing temperature {} °C is outside A1 = {} .. {} °C."},
    {"Выдержка при аустенитизации {} с вне пределов от {} до {} с.",
     "Austenitizing hold {} s is outside {} .. {} s."},
    {"Содержание бора {} % вне пределов от 0 до {} %.", "Boron content {} % is outside 0 .. {} %."},
    {"Номер зерна {} вне пределов от {} до {}.", "Grain size number {} is outside {} .. {}."},
    {"Путь охлаждения задан меньше чем двумя точками.", "A cooling path has fewer than two points."},
    {"Точка {} пути охлаждения не задана числами (время не меньше 0).",
     "Point {} of the cooling path is not given as numbers (time not below 0)."},
    {"Время пути охлаждения убывает в точке {}.", "The time of the cooling path decreases at point {}."},
    {"Путь охлаждения кончается при {} °C, не дойдя до {} °C (Ms).",
     "The cooling path ends at {} °C, above {} °C (Ms)."},
    {"Скорость охлаждения {} °C/с вне пределов от {} до {}.", "Cooling rate {} °C/s is outside {} .. {}."},
    {"Время охлаждения t8/5 {} с вне пределов от {} до {}.", "Cooling time t8/5 {} s is outside {} .. {}."},
    {"Не задано ни одной скорости охлаждения.", "No cooling rate is given."},
    {"Задано {} путей охлаждения, а можно не больше {}.", "{} cooling paths are given, at most {} are allowed."},
    {"феррит", "ferrite"},
    {"перлит", "pearlite"},
    {"бейнит", "bainite"},
    {"Кривая {} не построена: {} не образуется.", "Curve {} is not built: no {} forms."},
    {"Кривая {} не построена: конец превращения оценён по времени начала, умноженному на {}.",
     "Curve {} is not built: the end of the transformation is estimated as the start time times {}."},
    {"Температура аустенитизации {} °C ниже рассчитанной A3 = {} °C: сталь не вполне аустенитна, расчёт "
     "ведётся от {} °C.",
     "Austenitizing temperature {} °C is below the computed A3 = {} °C: the steel is not fully austenitic, "
     "the diagram is computed from {} °C."},
    {"Ms = {} °C: охлаждение до {} °C не доходит до Ms, мартенсит не образуется, остаётся аустенит.",
     "Ms = {} °C: cooling to {} °C does not reach Ms, no martensite forms, austenite remains."},
    {"Температура аустенитизации {} °C вне пределов: не выше {} °C.",
     "Austenitizing temperature {} °C is out of range: at most {} °C."},
    {"Кривые начала превращения Fs, Ps и Bs лежат за пределами оси времени (позже 1E6 с): ферритное, "
     "перлитное и бейнитное превращения за время диаграммы не начинаются, при всех скоростях образуются "
     "мартенсит и остаточный аустенит.",
     "The start curves Fs, Ps and Bs lie beyond the time axis (later than 1E6 s): ferrite, pearlite and "
     "bainite do not start within the diagram's time, every rate gives martensite and retained austenite."},
    // model/heat_flow, model/hardenability
    {"Коэффициент теплоотдачи {} {} Вт/(м² К) вне пределов от 0 (не включая) до {}.",
     "Heat transfer coefficient of {} {} W/(m² K) is outside 0 (exclusive) .. {}."},
    {"Среда охлаждения {} задана неверно.", "The cooling medium of {} is malformed."},
    {"Условия расчёта теплопроводности заданы неверно.", "The heat-flow conditions are malformed."},
    {"Размер сечения {} мм вне пределов от {} до {} мм.", "Section size {} mm is outside {} .. {} mm."},
    {"Число узлов {} вне пределов от 2 до {}.", "Node count {} is outside 2 .. {}."},
    {"поверхности", "the surface"},
    {"торца", "the quenched end"},
    {"боковой поверхности", "the side surface"},
    {"Торцовый образец задан неверно.", "The end-quench bar is malformed."},
    {"Расстояние от торца {} мм вне образца (от 0 до {} мм).",
     "Distance from the quenched end {} mm is outside the bar (0 .. {} mm)."},
    {"Коэффициент теплоотдачи {} Вт/(м² К) вне пределов от 0 (не включая) до 1e6.",
     "Heat transfer coefficient {} W/(m² K) is outside 0 (exclusive) .. 1e6."},
    {"Неизвестная среда охлаждения «{}»; известны: {}.", "Unknown quenching medium '{}'; known: {}."},
    {"в файле погрешностей нет полос непрерывного охлаждения", "the band file has no continuous-cooling bands"},

    // model/tempering
    {"Температура отпуска {} °C ниже 0 °C.", "Tempering temperature {} °C is below 0 °C."},
    {"температура отпуска {} °C ниже 0 °C", "tempering temperature {} °C is below 0 °C"},
    {"Время отпуска {} с должно быть больше нуля.", "Tempering time {} s must be above zero."},
    {"время отпуска {} с не больше 0 с", "tempering time {} s is not above 0 s"},
    {"Температура отпуска {} °C не ниже A1 стали ({} °C): сталь снова станет аустенитом.",
     "Tempering temperature {} °C is not below the steel's A1 ({} °C): the steel would turn to austenite again."},
    {"температура отпуска {} °C не ниже A1 стали ({} °C): сталь снова станет аустенитом",
     "tempering temperature {} °C is not below the steel's A1 ({} °C): the steel would turn to austenite again"},
    {"Твёрдость после закалки {} HRC вне шкалы от {} до {} HRC.",
     "As-quenched hardness {} HRC is outside the scale {} .. {} HRC."},
    {"твёрдость после закалки {} HRC вне шкалы Роквелла C (от {} до {} HRC)",
     "as-quenched hardness {} HRC is outside the Rockwell C scale ({} to {} HRC)"},
    {"Файл коэффициентов отпуска «{}»", "Tempering coefficient file '{}'"},
    {"Файл коэффициентов отпуска «{}»: SecondaryFrom не ниже SecondaryTo.",
     "Tempering coefficient file '{}': SecondaryFrom is not below SecondaryTo."},
    {"Файл коэффициентов отпуска «{}»: полоса 95 % уже полосы 68 %.",
     "Tempering coefficient file '{}': the 95 % band is narrower than the 68 % band."},
    {"Файл коэффициентов отпуска «{}» не найден или не читается.",
     "Tempering coefficient file '{}' is missing or unreadable."},
    {"Файл коэффициентов отпуска «{}» не читается.", "Tempering coefficient file '{}' cannot be read."},

    // model/cooling_model, model/coefficient_file
    {"Файл коэффициентов охлаждения «{}»", "Cooling coefficient file '{}'"},
    {"Файл коэффициентов охлаждения «{}» не найден или не читается.",
     "Cooling coefficient file '{}' is missing or unreadable."},
    {"Файл коэффициентов охлаждения «{}» не читается.", "Cooling coefficient file '{}' cannot be read."},
    {"{}, строка {}: {}.", "{}, line {}: {}."},
    {"нет знака «=»", "no '=' sign"},
    {"неизвестный ключ «{}»", "unknown key '{}'"},
    {"ключ «{}» задан дважды", "key '{}' is given twice"},
    {"у ключа «{}» больше {} значений", "key '{}' has more than {} values"},
    {"«{}» не является числом", "'{}' is not a number"},
    {"значение {} ключа «{}» вне пределов от {} до {}", "value {} of key '{}' is outside {} .. {}"},
    {"у ключа «{}» должно быть значений: {}", "key '{}' needs this many values: {}"},
    {"{}: нет ключа «{}».", "{}: key '{}' is missing."},

    // model/cooling_curve_file
    {"Кривая охлаждения «{}», строка {}: {}", "Cooling curve '{}', line {}: {}"},
    {"нужны два числа через запятую: время, с и температура, °C.",
     "two numbers separated by a comma are needed: time, s and temperature, °C."},
    {"нужен заголовок t_s,T_C.", "the header t_s,T_C is needed."},
    {"время меньше нуля.", "the time is below zero."},
    {"время меньше, чем в строке выше.", "the time is less than on the line above."},
    {"Кривая охлаждения «{}»: нет заголовка t_s,T_C.", "Cooling curve '{}': no header t_s,T_C."},
    {"Кривая охлаждения «{}»: меньше двух точек.", "Cooling curve '{}': fewer than two points."},
    {"Не удалось прочитать кривую охлаждения «{}».", "The cooling curve '{}' cannot be read."},

    // model/atomic_file
    {"не удалось создать временный файл в папке", "no temporary file could be created in the folder"},
    {"ошибка записи", "write error"},
    {"не удалось заменить файл", "the file could not be replaced"},
    {"Не удалось записать файл «{}»: {}.", "The file '{}' could not be written: {}."},

    // model/table_file
    {"Не удалось открыть файл таблицы \"{}\".", "The table file \"{}\" cannot be opened."},
    {"Файл таблицы \"{}\", строка {}: ", "Table file \"{}\", line {}: "},
    {"{} не является целым числом (число точек кривой).", "{} is not a whole number (the curve's point count)."},
    {"{}: нет пробела между температурой и временем.", "{}: no blank between the temperature and the time."},
    {"{} не является числом.", "{} is not a number."},
    {"конец файла, а строки с \"/\" (начало первой кривой) нет.",
     "the file ends without a line holding \"/\" (the start of the first curve)."},
    {"у кривой {} {} точек, допускается не больше {}.", "curve {} has {} points, at most {} are allowed."},

    // model/composition_file
    {"Файл хим.состава «{}»", "Composition file '{}'"},
    {"{}, строка {}: ", "{}, line {}: "},
    {"допустимы значения от 0 до 100 (% по массе)", "values from 0 to 100 (mass %) are allowed"},
    {"Хим.состав не записан: {}.", "Composition not written: {}."},
    {"Хим.состав не записан: содержание {} {} вне пределов, {}.",
     "Composition not written: content {} {} is out of range, {}."},
    {"версия {} не поддерживается (ожидается «{}»).", "version {} is not supported ('{}' expected)."},
    {"{} не является файлом хим.состава: первая строка должна быть «{}».",
     "{} is not a composition file: the first line must be '{}'."},
    {"ожидается «Элемент = значение», а не {}.", "'Element = value' expected, not {}."},
    {"неизвестный элемент {} (допустимы C, Mn, Si, Cr, Ni, Mo, W, V, Al).",
     "unknown element {} (C, Mn, Si, Cr, Ni, Mo, W, V, Al are allowed)."},
    {"элемент {} указан повторно.", "element {} is given twice."},
    {"значение {} элемента {} не является числом (дробная часть пишется через точку).",
     "value {} of element {} is not a number (the decimal separator is a point)."},
    {"содержание {} {} вне пределов, {}.", "content {} {} is out of range, {}."},
    {"{} пуст или не является файлом хим.состава.", "{} is empty or not a composition file."},
    {"{}: не указано содержание {}.", "{}: no content of {} is given."},
    {"{}: {}.", "{}: {}."},
    {"содержание бора {} должно быть числом от 0 до 0.005 (% по массе).",
     "boron content {} must be a number from 0 to 0.005 (mass %)."},
    {"Хим.состав не записан: содержание бора {} вне пределов от 0 до 0.005 %.",
     "Composition not written: boron content {} is outside 0 .. 0.005 %."},
    {"{} не найден.", "{} does not exist."},
    {"{} не является обычным файлом.", "{} is not a regular file."},
    {"{} не удалось прочитать.", "{} cannot be read."},
    {"{} слишком велик ({} байт); это не файл хим.состава.", "{} is too large ({} bytes); it is not a composition file."},
    {"{} не удалось открыть для чтения.", "{} cannot be opened for reading."},
    {"{} слишком велик; это не файл хим.состава.", "{} is too large; it is not a composition file."},
    {"Хим.состав не записан в файл «{}»: {}.", "Composition not written to the file '{}': {}."},
    {"не указано имя файла", "no file name is given"},
    {"это папка", "it is a folder"},
    {"Хим.состав не записан: содержание {} {}", "Composition not written: content {} {}"},

    // model/curve_synthesis
    {"Нет расчётных точек.", "No computed points."},
    {"Расчётные точки совпадают -> деление на 0.", "The computed points coincide -> division by 0."},
};

} // namespace

// Gives a view of the table, not a copy. The array and its literals live for the whole run, so the
// lookup map in messages.cpp can keep string views into them as keys and values. Row order matters
// to that map in one case: when a Russian text occurs twice, the earlier row supplies the English.
std::span<const CatalogueEntry> MessageCatalogue() {
    // The span takes its length from the array type, so a new row needs no count to be updated.
    return Entries;
}

} // namespace kelvora
