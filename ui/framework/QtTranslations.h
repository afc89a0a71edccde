// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLocale;
class QTranslator;

// Qt's own translations for a locale: the words of the standard buttons (Yes, No, OK, Cancel)
// and of Qt's own menus, as the desktop's other programs show them. The program's own texts are
// not translated. The translator belongs to the application object; null when Qt has no
// translation for the locale (or none is installed).
QTranslator* InstallQtTranslations(const QLocale& locale);
