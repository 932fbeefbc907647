// A pushed screen that answers whatever the test puts in `answer`.
import QtQuick

Item {
    objectName: "glueTestScreen"

    property var answer
    property string label
}
