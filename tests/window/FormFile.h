// The placement, size and border of a form as its .ui file states them, read
// from the file itself, so that a test of the form built from it names no
// number of the file.
#pragma once

#include <QFile>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

struct FormFileProperties {
    QPoint Place;      // Left, Top
    QSize ClientSize;  // ClientWidth, ClientHeight
    bool Dialog = false;  // BorderStyle TForm::bsDialog
};

// The properties of the file's top-level widget; nullopt when the file
// cannot be read or lacks one of the five.
inline std::optional<FormFileProperties> ReadFormFile(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader Xml(&File);
    int Depth = 0;  // of widget elements
    QString Property;
    int Found = 0;
    FormFileProperties Form;
    while (!Xml.atEnd()) {
        const QXmlStreamReader::TokenType Token = Xml.readNext();
        if (Token == QXmlStreamReader::EndElement && Xml.name() == QLatin1String("widget"))
            --Depth;
        if (Token != QXmlStreamReader::StartElement)
            continue;
        if (Xml.name() == QLatin1String("widget")) {
            ++Depth;
        } else if (Depth == 1 && Xml.name() == QLatin1String("property")) {
            Property = Xml.attributes().value(QLatin1String("name")).toString();
        } else if (Depth == 1 && (Xml.name() == QLatin1String("number") || Xml.name() == QLatin1String("enum"))) {
            const QString Text = Xml.readElementText();
            const int Number = Text.toInt();
            if (Property == QLatin1String("Left"))
                Form.Place.setX(Number);
            else if (Property == QLatin1String("Top"))
                Form.Place.setY(Number);
            else if (Property == QLatin1String("ClientWidth"))
                Form.ClientSize.setWidth(Number);
            else if (Property == QLatin1String("ClientHeight"))
                Form.ClientSize.setHeight(Number);
            else if (Property == QLatin1String("BorderStyle"))
                Form.Dialog = Text == QLatin1String("TForm::bsDialog");
            else
                continue;
            ++Found;
        }
    }
    if (Xml.hasError() || Found != 5)
        return std::nullopt;
    return Form;
}
