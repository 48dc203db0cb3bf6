import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import DazUvezer

// Who runs the line: asked before the first start of a run (and when another operator takes
// over), with the station's last operator offered first. Cancel starts nothing; a name the
// line refuses keeps the prompt open and says why.
Dialog {
    id: prompt
    objectName: "lineOperatorPrompt"

    required property ProductionLineModel lineModel
    // Why the name typed was refused ("" = none yet).
    property string refusal: ""

    function take() {
        refusal = lineModel.nameOperator(nameField.text)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    title: "Who runs the line?"

    onAboutToShow: {
        nameField.text = lineModel.lastOperator
        refusal = ""
        nameField.selectAll()
        nameField.forceActiveFocus()
    }
    // Escape is Cancel.
    onClosed: {
        if (lineModel.operatorAsked)
            lineModel.cancelOperator()
    }
    Connections {
        target: prompt.lineModel
        function onOperatorChanged() {
            if (prompt.lineModel.operatorAsked)
                prompt.open()
            else
                prompt.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        TextField {
            id: nameField
            objectName: "lineOperatorField"
            placeholderText: "Operator's name"
            Accessible.name: "Operator's name"
            Layout.fillWidth: true
            onAccepted: prompt.take()
            onTextEdited: prompt.refusal = ""
        }
        PlainLabel {
            objectName: "lineOperatorRefusal"
            visible: prompt.refusal !== ""
            text: prompt.refusal
            color: ColorManager.denger
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "lineOperatorOkButton"
            text: "OK"
            Accessible.name: text
            flat: true
            onClicked: prompt.take()
        }
        Button {
            objectName: "lineOperatorCancelButton"
            text: "Cancel"
            Accessible.name: text
            flat: true
            onClicked: prompt.close()
        }
    }
}
