// The viewer's toolbar: navigation, view, export actions and closing.
export function ViewerToolbar({ labels, canStep, busy, on }) {
  return (
    <div className="iv-toolbar">
      {canStep ? (
        <div className="iv-group">
          <button type="button" className="iv-btn" onClick={on.prev}>
            {`‹ ${labels.prev}`}
          </button>
          <button type="button" className="iv-btn" onClick={on.next}>
            {`${labels.next} ›`}
          </button>
        </div>
      ) : null}
      <div className="iv-group">
        <button type="button" className="iv-btn" aria-label={labels.zoomOut} onClick={on.zoomOut}>
          −
        </button>
        <button type="button" className="iv-btn" aria-label={labels.zoomIn} onClick={on.zoomIn}>
          ＋
        </button>
        <button type="button" className="iv-btn" onClick={on.resetView}>
          {labels.resetView}
        </button>
        <button type="button" className="iv-btn" aria-label={labels.rotateLeft} onClick={on.rotateLeft}>
          ↺
        </button>
        <button type="button" className="iv-btn" aria-label={labels.rotateRight} onClick={on.rotateRight}>
          ↻
        </button>
      </div>
      <div className="iv-group iv-group--actions">
        <button type="button" className="iv-btn primary" disabled={busy} onClick={on.save}>
          {labels.save}
        </button>
        <button type="button" className="iv-btn" disabled={busy} onClick={on.resize}>
          {labels.resize}
        </button>
        {[
          ['toJpg', 'jpeg'],
          ['toPng', 'png'],
          ['toWebp', 'webp'],
          ['toTiff', 'tiff'],
        ].map(([key, format]) => (
          <button key={key} type="button" className="iv-btn" disabled={busy} onClick={() => on.convert(format)}>
            {labels[key]}
          </button>
        ))}
        <button type="button" className="iv-btn" disabled={busy} onClick={on.toIco}>
          {labels.toIco}
        </button>
        <button type="button" className="iv-btn" disabled={busy} onClick={on.toPdf}>
          {labels.toPdf}
        </button>
      </div>
      <div className="iv-group iv-group--end">
        <button type="button" className="iv-btn ghost" onClick={on.close}>
          {`✕ ${labels.close}`}
        </button>
      </div>
    </div>
  )
}
