// Two handles over the video for Point A and Point B, joined by a line. A drag writes the point where the handle is,
// at the playhead when the point has keyframes. Both coordinates are read before either is written: writing x
// makes the filter report a change, which would put the handle back to the stored y.
import QtQuick 2.12
import Shotcut.Controls 1.0 as Shotcut

Shotcut.VuiBase {
    property real zoom: (video.zoom > 0) ? video.zoom : 1
    property int handleSize: Math.max(Math.round(20 / zoom), 8)
    property real handleOffset: handleSize / 2
    property bool blockUpdate: false

    function getPosition() {
        return Math.max(producer.position - (filter.in - producer.in), 0);
    }

    function placeHandle(handle, xProperty, yProperty, position) {
        handle.x = filter.getDouble(xProperty, position) * video.rect.width - handleOffset;
        handle.y = filter.getDouble(yProperty, position) * video.rect.height - handleOffset;
    }

    function setHandles() {
        if (blockUpdate)
            return ;

        var position = getPosition();
        placeHandle(pointAHandle, '0', '1', position);
        placeHandle(pointBHandle, '2', '3', position);
        // Simple keyframes (fade in and out) are the panel's: it keeps their values.
        handles.enabled = filter.animateIn <= 0 && filter.animateOut <= 0;
    }

    function writePoint(handle, xProperty, yProperty) {
        var x = (handle.x + handleOffset) / video.rect.width;
        var y = (handle.y + handleOffset) / video.rect.height;
        blockUpdate = true;
        if (filter.keyframeCount(xProperty) > 0) {
            var position = getPosition();
            filter.set(xProperty, x, position);
            filter.set(yProperty, y, position);
        } else {
            filter.set(xProperty, x);
            filter.set(yProperty, y);
        }
        blockUpdate = false;
    }

    Component.onCompleted: {
        application.showStatusMessage(qsTr('Drag A and B to place the points'));
        setHandles();
    }

    Flickable {
        anchors.fill: parent
        interactive: false
        clip: true
        contentWidth: video.rect.width * zoom
        contentHeight: video.rect.height * zoom
        contentX: video.offset.x
        contentY: video.offset.y

        Item {
            id: videoItem

            x: video.rect.x
            y: video.rect.y
            width: video.rect.width
            height: video.rect.height
            scale: zoom

            Item {
                id: handles

                anchors.fill: parent
                opacity: enabled ? 0.8 : 0.3

                Rectangle {
                    property real dx: pointBHandle.x - pointAHandle.x
                    property real dy: pointBHandle.y - pointAHandle.y

                    x: pointAHandle.x + handleOffset
                    y: pointAHandle.y + handleOffset - height / 2
                    width: Math.sqrt(dx * dx + dy * dy)
                    height: Math.max(Math.round(2 / zoom), 1)
                    color: 'white'
                    transformOrigin: Item.Left
                    rotation: Math.atan2(dy, dx) * 180 / Math.PI
                }

                Rectangle {
                    id: pointAHandle

                    color: 'white'
                    border.color: 'black'
                    width: handleSize
                    height: handleSize
                    radius: handleSize / 2

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        cursorShape: Qt.SizeAllCursor
                        drag.target: parent
                        onPositionChanged: writePoint(pointAHandle, '0', '1')
                    }

                    Text {
                        text: 'A'
                        font.pixelSize: handleSize * 0.7
                        anchors.centerIn: parent
                    }
                }

                Rectangle {
                    id: pointBHandle

                    color: 'white'
                    border.color: 'black'
                    width: handleSize
                    height: handleSize
                    radius: handleSize / 2

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        cursorShape: Qt.SizeAllCursor
                        drag.target: parent
                        onPositionChanged: writePoint(pointBHandle, '2', '3')
                    }

                    Text {
                        text: 'B'
                        font.pixelSize: handleSize * 0.7
                        anchors.centerIn: parent
                    }
                }
            }
        }
    }

    Connections {
        function onChanged() {
            setHandles();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setHandles();
        }

        target: producer
    }

    Connections {
        function onRectChanged() {
            setHandles();
        }

        target: video
    }
}
