// Shotcut lists the filter from this file: the MLT service it drives and which of its properties take keyframes.
// Each point's x and y share one keyframe track. No threads property: MLT would cut each frame into strips, one
// filter instance each, and the opening would break at every seam.
import QtQuick 2.12
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    objectName: 'tqSkarvel'
    name: qsTr('TQ Skarvel')
    keywords: qsTr('distort opening lens points', 'search keywords for the TQ Skarvel video filter') + ' skarvel'
    mlt_service: 'frei0r.skarvel'
    qml: 'ui.qml'
    vui: 'vui.qml'

    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        simpleProperties: ['0', '1', '2', '3', '4']
        parameters: [
            Parameter {
                name: qsTr('Point A')
                property: '0'
                gangedProperties: ['1']
            },
            Parameter {
                name: qsTr('Point B')
                property: '2'
                gangedProperties: ['3']
            },
            Parameter {
                name: qsTr('Skarvel')
                property: '4'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
