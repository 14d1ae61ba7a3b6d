// The viewer window's drawing: toolbar, stage, counter and dialogs. What it
// shows and does is useImageViewer's.
import { useRef } from 'react'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useLanguage, useWindowTitle } from '../i18n/LanguageProvider.jsx'
import { useImageViewer } from '../viewer/useImageViewer.js'
import { ViewerResizeDialog } from '../viewer/ViewerResizeDialog.jsx'
import { ViewerToolbar } from '../viewer/ViewerToolbar.jsx'
import { viewerLabelsFor } from '../viewer/viewerLabels.js'

export function ImageViewerWindow() {
  const labels = viewerLabelsFor(useLanguage().lang)
  useWindowTitle('window.viewerTitle')
  const stageRef = useRef(null)
  const viewer = useImageViewer(labels, stageRef)
  const { playlist, index, zoom, pan, rotation, busy, message, resizeOpen } = viewer.state
  const { shown, onScreen, drag } = viewer

  return (
    <div className="iv-root">
      <ViewerToolbar labels={labels} canStep={viewer.canStep} busy={busy} on={viewer.on} />
      <div
        ref={stageRef}
        className="iv-stage"
        onPointerDown={drag.onPointerDown}
        onPointerMove={drag.onPointerMove}
        onPointerUp={drag.onPointerEnd}
        onPointerCancel={drag.onPointerEnd}
        onDoubleClick={viewer.resetView}
      >
        {shown ? (
          <img
            key={shown.url}
            className="iv-image"
            src={shown.url}
            alt=""
            draggable={false}
            hidden={!shown.drawn}
            style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom}) rotate(${rotation}deg)` }}
            onLoad={(event) =>
              viewer.pictureLoaded(shown.url, event.currentTarget.naturalWidth, event.currentTarget.naturalHeight)
            }
            onError={() => viewer.pictureFailed(shown.url)}
          />
        ) : null}
        {shown?.drawn ? null : <p className="iv-empty">{labels.loading}</p>}
      </div>
      {viewer.canStep ? <div className="iv-counter">{`${index + 1} / ${playlist.length}`}</div> : null}
      {resizeOpen ? (
        <ViewerResizeDialog
          labels={labels}
          naturalWidth={onScreen.width}
          naturalHeight={onScreen.height}
          onCancel={viewer.closeResize}
          onApply={viewer.applyResize}
        />
      ) : null}
      <MessageDialog
        open={message !== null}
        type={message?.type}
        title={message?.title}
        message={message?.text}
        onClose={viewer.closeMessage}
      />
    </div>
  )
}
