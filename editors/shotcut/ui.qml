// The panel: the points in pixels of the frame and the slider from 0 to 250, stored as the filter's fractions, each
// keyframable; High quality as a checkbox. A point's x and y are written together, from both controls read first.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Shotcut.KeyframableFilter {
    id: panel

    // The filter's own defaults: the points a quarter and three quarters across at half height, the slider at 0.
    property var defaults: [0.25, 0.5, 0.75, 0.5, 0]
    property real sliderMax: 250

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        aXSlider.value = filter.getDouble('0', position) * profile.width;
        aYSlider.value = filter.getDouble('1', position) * profile.height;
        bXSlider.value = filter.getDouble('2', position) * profile.width;
        bYSlider.value = filter.getDouble('3', position) * profile.height;
        amountSlider.value = filter.getDouble('4', position) * sliderMax;
        qualityCheckBox.checked = filter.getDouble('5') >= 0.5;
        var keyframed = filter.animateIn <= 0 && filter.animateOut <= 0;
        pointAKeyframesButton.checked = keyframed && filter.keyframeCount('0') > 0;
        pointBKeyframesButton.checked = keyframed && filter.keyframeCount('2') > 0;
        amountKeyframesButton.checked = keyframed && filter.keyframeCount('4') > 0;
        blockUpdate = false;
        aXSlider.enabled = aYSlider.enabled = bXSlider.enabled = bYSlider.enabled = amountSlider.enabled = isSimpleKeyframesActive();
    }

    function pointValues(xSlider, ySlider) {
        return [xSlider.value / profile.width, ySlider.value / profile.height];
    }

    function updatePoint(xProperty, yProperty, xSlider, ySlider, button, position) {
        var values = pointValues(xSlider, ySlider);
        updateFilter(xProperty, values[0], button, position);
        updateFilter(yProperty, values[1], button, position);
    }

    function togglePoint(checked, xProperty, yProperty, xSlider, ySlider) {
        var values = pointValues(xSlider, ySlider);
        toggleKeyframes(checked, xProperty, values[0]);
        toggleKeyframes(checked, yProperty, values[1]);
        setControls();
    }

    function updateSimpleKeyframes() {
        updatePoint('0', '1', aXSlider, aYSlider, pointAKeyframesButton, null);
        updatePoint('2', '3', bXSlider, bYSlider, pointBKeyframesButton, null);
        updateFilter('4', amountSlider.value / sliderMax, amountKeyframesButton, null);
    }

    keyframableParameters: ['0', '1', '2', '3', '4']
    startValues: defaults.slice()
    middleValues: defaults.slice()
    endValues: defaults.slice()
    width: 350
    height: 260
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < defaults.length; i++)
                filter.set(keyframableParameters[i], defaults[i]);
            filter.set('5', 1);
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 4

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: ['0', '1', '2', '3', '4', '5']
            Layout.columnSpan: 3
            onBeforePresetLoaded: resetSimpleKeyframes()
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Label {
            text: qsTr('Point A X')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: aXSlider

            minimumValue: -profile.width
            maximumValue: 2 * profile.width
            decimals: 1
            suffix: ' px'
            onValueChanged: updatePoint('0', '1', aXSlider, aYSlider, pointAKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: aXSlider.value = defaults[0] * profile.width
        }

        Shotcut.KeyframesButton {
            id: pointAKeyframesButton

            Layout.rowSpan: 2
            onToggled: togglePoint(checked, '0', '1', aXSlider, aYSlider)
        }

        Label {
            text: qsTr('Y')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: aYSlider

            minimumValue: -profile.height
            maximumValue: 2 * profile.height
            decimals: 1
            suffix: ' px'
            onValueChanged: updatePoint('0', '1', aXSlider, aYSlider, pointAKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: aYSlider.value = defaults[1] * profile.height
        }

        Label {
            text: qsTr('Point B X')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: bXSlider

            minimumValue: -profile.width
            maximumValue: 2 * profile.width
            decimals: 1
            suffix: ' px'
            onValueChanged: updatePoint('2', '3', bXSlider, bYSlider, pointBKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: bXSlider.value = defaults[2] * profile.width
        }

        Shotcut.KeyframesButton {
            id: pointBKeyframesButton

            Layout.rowSpan: 2
            onToggled: togglePoint(checked, '2', '3', bXSlider, bYSlider)
        }

        Label {
            text: qsTr('Y')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: bYSlider

            minimumValue: -profile.height
            maximumValue: 2 * profile.height
            decimals: 1
            suffix: ' px'
            onValueChanged: updatePoint('2', '3', bXSlider, bYSlider, pointBKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: bYSlider.value = defaults[3] * profile.height
        }

        Label {
            text: qsTr('Skarvel')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: amountSlider

            minimumValue: 0
            maximumValue: sliderMax
            decimals: 1
            onValueChanged: updateFilter('4', value / sliderMax, amountKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: amountSlider.value = defaults[4] * sliderMax
        }

        Shotcut.KeyframesButton {
            id: amountKeyframesButton

            onToggled: {
                toggleKeyframes(checked, '4', amountSlider.value / sliderMax);
                setControls();
            }
        }

        Label {
        }

        CheckBox {
            id: qualityCheckBox

            text: qsTr('High quality')
            onClicked: filter.set('5', checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            Layout.columnSpan: 2
            onClicked: filter.set('5', 1)
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }

    // A keyframe added on the timeline to one coordinate of a point gets its partner at the same time.
    Connections {
        function onKeyframeAdded(parameter, position) {
            var partner = {
                "0": '1',
                "1": '0',
                "2": '3',
                "3": '2'
            }[parameter];
            if (partner !== undefined)
                filter.set(partner, filter.getDouble(partner, position), position);
        }

        target: parameters
    }
}
