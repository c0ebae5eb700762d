<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Catalogue</name>
    <message>
        <source>Каталог %1 не прочитан: </source>
        <translation>Catalogue %1 not read: </translation>
    </message>
    <message>
        <source>это не обычный файл, а устройство или канал.</source>
        <translation>it is no regular file but a device or a pipe.</translation>
    </message>
    <message>
        <source>файл больше %1 МБ; каталог устройства так велик не бывает.</source>
        <translation>the file is larger than %1 MB; no device catalogue is that large.</translation>
    </message>
    <message>
        <source>это не текстовый файл.</source>
        <translation>it is no text file.</translation>
    </message>
</context>
<context>
    <name>CsvExport</name>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write file %1: %2</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ErrorText</name>
    <message>
        <source>нет такого файла или каталога</source>
        <translation>no such file or directory</translation>
    </message>
    <message>
        <source>доступ запрещён</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>операция не разрешена</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>на диске не осталось места</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>превышена дисковая квота</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>файл слишком велик</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>файловая система только для чтения</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>это каталог</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>часть пути не является каталогом</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>файл уже существует</source>
        <translation>the file exists already</translation>
    </message>
    <message>
        <source>слишком длинное имя файла</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>слишком много уровней символических ссылок</source>
        <translation>too many levels of symbolic links</translation>
    </message>
    <message>
        <source>слишком много открытых файлов</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>слишком много открытых файлов в системе</source>
        <translation>too many open files in the system</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>устройство или ресурс занято</source>
        <translation>device or resource busy</translation>
    </message>
    <message>
        <source>файл занят</source>
        <translation>file busy</translation>
    </message>
    <message>
        <source>нет такого устройства или адреса</source>
        <translation>no such device or address</translation>
    </message>
    <message>
        <source>нет такого устройства</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>недостаточно памяти</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>недопустимый аргумент</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>канал закрыт</source>
        <translation>broken pipe</translation>
    </message>
    <message>
        <source>файл не допускает перехода к позиции</source>
        <translation>the file allows no seeking</translation>
    </message>
    <message>
        <source>ссылка между разными файловыми системами</source>
        <translation>link across file systems</translation>
    </message>
    <message>
        <source>ресурс временно недоступен</source>
        <translation>resource temporarily unavailable</translation>
    </message>
    <message>
        <source>вызов прерван</source>
        <translation>call interrupted</translation>
    </message>
    <message>
        <source>неизвестная ошибка</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>файл недоступен для записи</source>
        <translation>the file cannot be written</translation>
    </message>
    <message>
        <source>файл не задан</source>
        <translation>no file given</translation>
    </message>
    <message>
        <source>изображение пусто</source>
        <translation>the image is empty</translation>
    </message>
    <message>
        <source>формат изображения не поддерживается</source>
        <translation>image format not supported</translation>
    </message>
    <message>
        <source>файл не открывается для записи</source>
        <translation>the file does not open for writing</translation>
    </message>
    <message>
        <source>ошибка чтения</source>
        <translation>read error</translation>
    </message>
    <message>
        <source>ошибка записи</source>
        <translation>write error</translation>
    </message>
    <message>
        <source>файл не открывается</source>
        <translation>the file does not open</translation>
    </message>
    <message>
        <source>размер файла не меняется</source>
        <translation>the file size cannot be changed</translation>
    </message>
    <message>
        <source>права файла не меняются</source>
        <translation>the file permissions cannot be changed</translation>
    </message>
    <message>
        <source>файл не переименовывается</source>
        <translation>the file cannot be renamed</translation>
    </message>
    <message>
        <source>файл не удаляется</source>
        <translation>the file cannot be removed</translation>
    </message>
    <message>
        <source>файл не копируется</source>
        <translation>the file cannot be copied</translation>
    </message>
    <message>
        <source>ошибка позиционирования в файле</source>
        <translation>seek error in the file</translation>
    </message>
    <message>
        <source>запись прервана</source>
        <translation>writing aborted</translation>
    </message>
    <message>
        <source>истекло время ожидания</source>
        <translation>timed out</translation>
    </message>
</context>
<context>
    <name>ParamDecode</name>
    <message>
        <source>Неопределен</source>
        <translation>Undefined</translation>
    </message>
    <message>
        <source>Рабочий</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>Наладочный</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>Вкл</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Откл</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Норма</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>НижеН</source>
        <translation>BelowN</translation>
    </message>
    <message>
        <source>ВышеН</source>
        <translation>AboveN</translation>
    </message>
    <message>
        <source>Есть</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>RangeStats</name>
    <message>
        <source>нет отсчётов в видимом диапазоне</source>
        <translation>no samples in the visible range</translation>
    </message>
    <message>
        <source>отсчёты %1 … %2 (%3)</source>
        <translation>samples %1 … %2 (%3)</translation>
    </message>
    <message>
        <source>, %1 с</source>
        <translation>, %1 s</translation>
    </message>
    <message>
        <source>Канал	Значения	N	Мин	Макс	Среднее	СКЗ	СКО	Размах</source>
        <translation>Channel	Values	N	Min	Max	Mean	RMS	SD	Peak-peak</translation>
    </message>
    <message>
        <source>в памяти</source>
        <translation>stored</translation>
    </message>
    <message>
        <source>на графике</source>
        <translation>drawn</translation>
    </message>
</context>
<context>
    <name>SeriesFile</name>
    <message>
        <source>Число отсчетов в файле отрицательное (%1). Файл не загружен.</source>
        <translation>The file gives a negative sample count (%1). The file was not loaded.</translation>
    </message>
    <message>
        <source>Файл содержит %1 отсчетов, а хранилище вмещает от 0 до %2. Файл не загружен.</source>
        <translation>The file holds %1 samples, and the store takes 0 to %2. The file was not loaded.</translation>
    </message>
    <message>
        <source>Это не обычный файл, а устройство, канал или сокет. Файл не загружен.</source>
        <translation>This is no regular file but a device, a pipe or a socket. The file was not loaded.</translation>
    </message>
    <message>
        <source>Заголовки рядов в файле длиннее %1 МБ. Файл не загружен.</source>
        <translation>The series titles in the file are longer than %1 MB. The file was not loaded.</translation>
    </message>
</context>
<context>
    <name>ThreadPriority</name>
    <message>
        <source>Приём: реальное время (%1)</source>
        <translation>Reception: real time (%1)</translation>
    </message>
    <message>
        <source>Приём: обычный приоритет</source>
        <translation>Reception: normal priority</translation>
    </message>
    <message>
        <source>Поток приёма работает с приоритетом реального времени (SCHED_FIFO %1, %2).</source>
        <translation>The reception thread runs at real-time priority (SCHED_FIFO %1, %2).</translation>
    </message>
    <message>
        <source>разрешено процессу</source>
        <translation>allowed to the process</translation>
    </message>
    <message>
        <source>выдано RealtimeKit</source>
        <translation>granted by RealtimeKit</translation>
    </message>
    <message>
        <source>Поток приёма работает с обычным приоритетом: %1.
На загруженной машине часть отчётов может теряться.
Чтобы разрешить приоритет реального времени, установите rtkit или разрешите rtprio в /etc/security/limits.d/ и войдите в систему заново.</source>
        <translation>The reception thread runs at normal priority: %1.
On a busy machine some reports may be lost.
To allow real-time priority, install rtkit or allow rtprio in /etc/security/limits.d/ and log in again.</translation>
    </message>
</context>
<context>
    <name>korvalen::AboutPage</name>
    <message>
        <source>Новосибирск, Россия</source>
        <translation>Novosibirsk, Russia</translation>
    </message>
    <message>
        <source>Лаборатория Korvalen</source>
        <translation>Korvalen Laboratory</translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
</context>
<context>
    <name>korvalen::AcquisitionPart</name>
    <message>
        <source>Прогресс</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Перерисовать</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Открыть серию</source>
        <translation>Open series</translation>
    </message>
    <message>
        <source>Сохранить серию</source>
        <translation>Save series</translation>
    </message>
    <message>
        <source>Заморожено: +%1 отсчётов</source>
        <translation>Frozen: +%1 samples</translation>
    </message>
    <message>
        <source>Память заполнена: %1 отсчётов</source>
        <translation>Memory full: %1 samples</translation>
    </message>
    <message>
        <source>Заморозить</source>
        <translation>Freeze</translation>
    </message>
    <message>
        <source> (сохранены)</source>
        <translation> (saved)</translation>
    </message>
    <message>
        <source>Очистить и продолжить</source>
        <translation>Clear and go on</translation>
    </message>
    <message>
        <source>Память заполнена</source>
        <translation>Memory full</translation>
    </message>
    <message>
        <source>Сохранить серию…</source>
        <translation>Save series…</translation>
    </message>
    <message>
        <source>Новые отсчёты не записываются: пропущено %1.</source>
        <translation>New samples are not stored: %1 left out.</translation>
    </message>
    <message>
        <source>Очистите память, чтобы записывать дальше.</source>
        <translation>Clear the memory to store more.</translation>
    </message>
    <message>
        <source>Сохраните серию, затем очистите память, чтобы записывать дальше.</source>
        <translation>Save the series, then clear the memory to store more.</translation>
    </message>
    <message>
        <source>В памяти %1 отсчётов, которые не сохранены в файл. Очистить память?</source>
        <translation>The memory holds %1 samples not saved to a file. Clear the memory?</translation>
    </message>
</context>
<context>
    <name>korvalen::ChartGaps</name>
    <message>
        <source>потеряно %1</source>
        <translation>lost %1</translation>
    </message>
</context>
<context>
    <name>korvalen::ChartReadout</name>
    <message>
        <source>Отсчёт %1</source>
        <translation>Sample %1</translation>
    </message>
    <message>
        <source>   t = %1 с</source>
        <translation>   t = %1 s</translation>
    </message>
    <message>
        <source>   перед ним потеряно отчётов: %1</source>
        <translation>   reports lost before it: %1</translation>
    </message>
    <message>
        <source>хранится</source>
        <translation>stored</translation>
    </message>
    <message>
        <source>на графике</source>
        <translation>drawn</translation>
    </message>
</context>
<context>
    <name>korvalen::ChartSettings</name>
    <message>
        <source>  Ky    Вкл/Откл</source>
        <translation>  Ky    On/Off</translation>
    </message>
    <message>
        <source>Цвет вкл/откл</source>
        <translation>Colour on/off</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Цвет %1</source>
        <translation>Colour %1</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Точки</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Тх</source>
        <translation>Tx</translation>
    </message>
    <message>
        <source> 0...Т</source>
        <translation> 0...T</translation>
    </message>
    <message>
        <source>Кх</source>
        <translation>Kx</translation>
    </message>
    <message>
        <source>Ось Y</source>
        <translation>Y axis</translation>
    </message>
    <message>
        <source>Пакет</source>
        <translation>Packet</translation>
    </message>
    <message>
        <source> 1-переменная (8бит)</source>
        <translation> 1 variable (8 bit)</translation>
    </message>
    <message>
        <source> 6 переменных (16 бит)</source>
        <translation> 6 variables (16 bit)</translation>
    </message>
</context>
<context>
    <name>korvalen::ChartTrigger</name>
    <message>
        <source>Синхронизация</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Фронт</source>
        <translation>Edge</translation>
    </message>
    <message>
        <source>Нарастающий</source>
        <translation>Rising</translation>
    </message>
    <message>
        <source>Спадающий</source>
        <translation>Falling</translation>
    </message>
    <message>
        <source>Любой</source>
        <translation>Either</translation>
    </message>
    <message>
        <source>Гистерезис</source>
        <translation>Hysteresis</translation>
    </message>
    <message>
        <source>Предыстория, %</source>
        <translation>Pre-trigger, %</translation>
    </message>
    <message>
        <source>Задержка повтора</source>
        <translation>Hold-off</translation>
    </message>
    <message>
        <source> отсч.</source>
        <translation> samples</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Ждущий</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Однократный</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Взвести</source>
        <translation>Arm</translation>
    </message>
    <message>
        <source>Состояние синхронизации</source>
        <translation>Trigger state</translation>
    </message>
    <message>
        <source>Уровень (отсчёт)</source>
        <translation>Level (sample)</translation>
    </message>
    <message>
        <source>Предыстория</source>
        <translation>Pre-trigger</translation>
    </message>
    <message>
        <source>Сработал</source>
        <translation>Triggered</translation>
    </message>
    <message>
        <source>Ожидание</source>
        <translation>Waiting</translation>
    </message>
</context>
<context>
    <name>korvalen::ControlPart</name>
    <message>
        <source>Запрос данных</source>
        <translation>Request data</translation>
    </message>
    <message>
        <source>Запрос параметров</source>
        <translation>Request parameters</translation>
    </message>
    <message>
        <source>Такт</source>
        <translation>Clock</translation>
    </message>
    <message>
        <source> 200мкс</source>
        <translation> 200 µs</translation>
    </message>
    <message>
        <source>400мкс</source>
        <translation>400 µs</translation>
    </message>
    <message>
        <source>1мс</source>
        <translation>1 ms</translation>
    </message>
    <message>
        <source>Переменные</source>
        <translation>Variables</translation>
    </message>
</context>
<context>
    <name>korvalen::DevicePart</name>
    <message>
        <source>Устройства</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Информация об устройстве</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>Приём: USB, если узел доступен, иначе hidraw</source>
        <translation>Reception: USB when the node may be opened, else hidraw</translation>
    </message>
    <message>
        <source>Приём: USB (очередь передач)</source>
        <translation>Reception: USB (queue of transfers)</translation>
    </message>
    <message>
        <source>Приём: hidraw (64 отчёта)</source>
        <translation>Reception: hidraw (64 reports)</translation>
    </message>
</context>
<context>
    <name>korvalen::ParamPanel</name>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Просмотр</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Сигнализация</source>
        <translation>Signalling</translation>
    </message>
    <message>
        <source>Аварии</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>Козф-ты</source>
        <translation>Coefficients</translation>
    </message>
    <message>
        <source>Задание</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Новое значение</source>
        <translation>New value</translation>
    </message>
    <message>
        <source>Режим устройства</source>
        <translation>Device mode</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Допустимые значения</source>
        <translation>Allowed values</translation>
    </message>
    <message>
        <source>В разделе [%1] каталога %2 ключей: %3. В панели помещается не больше %4 строк, остальные ключи пропущены.</source>
        <translation>Section [%1] of catalogue %2 has %3 keys. The panel holds at most %4 rows; the other keys were left out.</translation>
    </message>
    <message>
        <source>Целое число от %1 до %2</source>
        <translation>A whole number from %1 to %2</translation>
    </message>
    <message>
        <source>Число от -3.4028235e38 до 3.4028235e38, не больше %1 знаков после запятой; десятичный знак — точка или запятая</source>
        <translation>A number from -3.4028235e38 to 3.4028235e38, at most %1 decimals; the decimal sign is a point or a comma</translation>
    </message>
</context>
<context>
    <name>korvalen::ReceptionPart</name>
    <message>
        <source>Прием</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>История</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Передать</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Вывод данных</source>
        <translation>Data output</translation>
    </message>
    <message>
        <source>Показывать принятые данные</source>
        <translation>Show received data</translation>
    </message>
    <message>
        <source>Байт %1</source>
        <translation>Byte %1</translation>
    </message>
    <message>
        <source>Потеряно: </source>
        <translation>Lost: </translation>
    </message>
    <message>
        <source>Коротких: </source>
        <translation>Short: </translation>
    </message>
    <message>
        <source>Приём: статистика…</source>
        <translation>Reception: statistics…</translation>
    </message>
    <message>
        <source>Приём через %1: %2.</source>
        <translation>Reception through %1: %2.</translation>
    </message>
    <message>
        <source>Приём: </source>
        <translation>Reception: </translation>
    </message>
    <message>
        <source>Сохранить историю (%1)</source>
        <translation>Save the history (%1)</translation>
    </message>
</context>
<context>
    <name>korvalen::SeriesFiles</name>
    <message>
        <source>Новых отсчётов нет: счёт памяти начат заново после сохранения, загрузки или очистки, и график показывает уже сохранённые или загруженные данные. Файл будет записан без отсчётов (N = 0). Записать?</source>
        <translation>No new samples: the memory count started again after a save, load or clear, and the chart shows data saved or loaded already. The file will be written without samples (N = 0). Write it?</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
</context>
<context>
    <name>korvalen::SpectrumView</name>
    <message>
        <source>Прямоугольное</source>
        <translation>Rectangular</translation>
    </message>
    <message>
        <source>Ханна</source>
        <translation>Hann</translation>
    </message>
    <message>
        <source>Хэмминга</source>
        <translation>Hamming</translation>
    </message>
    <message>
        <source>Блэкмана — Харриса</source>
        <translation>Blackman–Harris</translation>
    </message>
    <message>
        <source>С плоской вершиной</source>
        <translation>Flat top</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Линейное</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>Экспоненциальное</source>
        <translation>Exponential</translation>
    </message>
    <message>
        <source>Удержание пиков</source>
        <translation>Peak hold</translation>
    </message>
    <message>
        <source> Гц</source>
        <translation> Hz</translation>
    </message>
    <message>
        <source> дБ</source>
        <translation> dB</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Окно</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Усреднение</source>
        <translation>Averaging</translation>
    </message>
    <message>
        <source>Спектров в среднем</source>
        <translation>Spectra averaged</translation>
    </message>
    <message>
        <source>Линейное: спектров в среднем потока (в видимом диапазоне усредняются все); экспоненциальное: постоянная времени в спектрах</source>
        <translation>Linear: spectra averaged over the stream (over the visible range all are averaged); exponential: the time constant in spectra</translation>
    </message>
    <message>
        <source>дБ</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>Логарифмическая частота</source>
        <translation>Logarithmic frequency</translation>
    </message>
    <message>
        <source>Лог. частота</source>
        <translation>Log frequency</translation>
    </message>
    <message>
        <source>Сбросить среднее</source>
        <translation>Reset the average</translation>
    </message>
    <message>
        <source>Сброс</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Частота отсчётов</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>Пики</source>
        <translation>Peaks</translation>
    </message>
    <message>
        <source>Курсор</source>
        <translation>Cursor</translation>
    </message>
    <message>
        <source>Спектр</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>Частота, Гц</source>
        <translation>Frequency, Hz</translation>
    </message>
    <message>
        <source>&amp;Длина</source>
        <translation>&amp;Length</translation>
    </message>
    <message>
        <source>&amp;Окно</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>&amp;Усреднение</source>
        <translation>&amp;Averaging</translation>
    </message>
    <message>
        <source>Поток</source>
        <translation>Stream</translation>
    </message>
    <message>
        <source>Видимый диапазон: отсчёты %1…%2</source>
        <translation>Visible range: samples %1…%2</translation>
    </message>
    <message>
        <source>. Частота отсчётов по приёму %1 отличается от такта (%2) больше чем на 1 %: ось частот по приёму</source>
        <translation>. The sample rate as received, %1, differs from the clock (%2) by more than 1 %: frequency axis as received</translation>
    </message>
    <message>
        <source>. Частота отсчётов %1 (такт)</source>
        <translation>. Sample rate %1 (clock)</translation>
    </message>
    <message>
        <source>. Частота отсчётов %1 (по приёму)</source>
        <translation>. Sample rate %1 (as received)</translation>
    </message>
    <message>
        <source>. Частота отсчётов неизвестна: ось в долях частоты отсчётов</source>
        <translation>. Sample rate unknown: axis in fractions of the sample rate</translation>
    </message>
    <message>
        <source>. Спектров в среднем: %1</source>
        <translation>. Spectra averaged: %1</translation>
    </message>
    <message>
        <source>. Не учтено окон с потерями: %1</source>
        <translation>. Windows with losses left out: %1</translation>
    </message>
    <message>
        <source>. Мало отсчётов: нужно %1</source>
        <translation>. Too few samples: %1 needed</translation>
    </message>
    <message>
        <source>Уровень, дБ</source>
        <translation>Level, dB</translation>
    </message>
    <message>
        <source>Амплитуда</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>%1: пик %2, %3</source>
        <translation>%1: peak %2, %3</translation>
    </message>
    <message>
        <source>Пиков нет</source>
        <translation>No peaks</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>Сохранить изображение спектра</source>
        <translation>Save spectrum image</translation>
    </message>
    <message>
        <source>Экспорт спектра в CSV…</source>
        <translation>Export spectrum to CSV…</translation>
    </message>
    <message>
        <source>Экспорт спектра в CSV</source>
        <translation>Export spectrum to CSV</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write file %1: %2</translation>
    </message>
    <message>
        <source>Спектра ещё нет.</source>
        <translation>No spectrum yet.</translation>
    </message>
</context>
<context>
    <name>korvalen::TChart</name>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write file %1: %2</translation>
    </message>
    <message>
        <source>Формат файла %1 не поддерживается: выберите PNG, SVG или PDF.</source>
        <translation>The format of file %1 is not supported: choose PNG, SVG or PDF.</translation>
    </message>
    <message>
        <source>Нет данных для экспорта.</source>
        <translation>No data to export.</translation>
    </message>
    <message>
        <source>Меню графика</source>
        <translation>Chart menu</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>Копировать изображение</source>
        <translation>Copy image</translation>
    </message>
    <message>
        <source>Экспорт CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>Экспорт CSV: видимый диапазон…</source>
        <translation>Export CSV: visible range…</translation>
    </message>
    <message>
        <source>Статистика…</source>
        <translation>Statistics…</translation>
    </message>
    <message>
        <source>Показать всё</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Сохранить изображение</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>Экспорт CSV: видимый диапазон</source>
        <translation>Export CSV: visible range</translation>
    </message>
    <message>
        <source>Экспорт CSV</source>
        <translation>Export CSV</translation>
    </message>
</context>
<context>
    <name>korvalen::TColorButton</name>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Другой цвет...</source>
        <translation>Other colour...</translation>
    </message>
</context>
<context>
    <name>korvalen::TDescriptorForm</name>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>korvalen::TForm1</name>
    <message>
        <source>Прием</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>Передача</source>
        <translation>Transfer</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Спектр</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>Синхронизация</source>
        <translation>Trigger</translation>
    </message>
</context>
<context>
    <name>korvalen::TStatsForm</name>
    <message>
        <source>Статистика</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Видимый диапазон: </source>
        <translation>Visible range: </translation>
    </message>
    <message>
        <source>Гистограмма значений</source>
        <translation>Value histogram</translation>
    </message>
    <message>
        <source>отсчётов</source>
        <translation>samples</translation>
    </message>
    <message>
        <source>, в памяти</source>
        <translation>, stored</translation>
    </message>
</context>
<context>
    <name>korvalen::TTimingForm</name>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мкс</source>
        <translation>%1 µs</translation>
    </message>
    <message>
        <source>Принято отчётов: %1 за %2 с, %3 в секунду</source>
        <translation>Reports received: %1 in %2 s, %3 a second</translation>
    </message>
    <message>
        <source>Потеряно отчётов: %1 (мест потерь: %2)</source>
        <translation>Reports lost: %1 (in %2 places)</translation>
    </message>
    <message>
        <source>Интервал между отчётами: минимум %1, медиана %2, 99%: %3, максимум %4</source>
        <translation>Interval between reports: minimum %1, median %2, 99%: %3, maximum %4</translation>
    </message>
    <message>
        <source>Распределение интервалов:</source>
        <translation>Intervals:</translation>
    </message>
    <message>
        <source>до %1</source>
        <translation>up to %1</translation>
    </message>
    <message>
        <source>от %1</source>
        <translation>from %1</translation>
    </message>
    <message>
        <source>Паузы длиннее %1: %2</source>
        <translation>Pauses longer than %1: %2</translation>
    </message>
    <message>
        <source>  на %1 с: %2</source>
        <translation>  at %1 s: %2</translation>
    </message>
    <message>
        <source>  … и ещё %1</source>
        <translation>  … and %1 more</translation>
    </message>
    <message>
        <source>Приём: статистика</source>
        <translation>Reception: statistics</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Ожидаемый интервал (такт и формат пакета): %1</source>
        <translation>Expected interval (clock and packet format): %1</translation>
    </message>
    <message>
        <source>Распределение интервалов</source>
        <translation>Intervals</translation>
    </message>
    <message>
        <source>Интервал между отчётами, до</source>
        <translation>Interval between reports, up to</translation>
    </message>
    <message>
        <source>отчётов</source>
        <translation>reports</translation>
    </message>
</context>
</TS>
