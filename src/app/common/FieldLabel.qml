// The name of a text field, shown above it. Material hides a placeholder as soon as the field
// holds text, so a filled field would stand without its name; placeholders are for hints.
import QtQuick
import QtQuick.Controls
import Kiruno

Label {
    // The field named: the label takes its colour from the field's focus.
    required property Item field

    font.pixelSize: 12
    color: field.activeFocus ? Theme.primary : Theme.outline
    textFormat: Text.PlainText
    elide: Text.ElideRight
}
