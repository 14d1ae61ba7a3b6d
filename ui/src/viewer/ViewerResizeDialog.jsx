import { useRef, useState } from 'react'
import { useModalFocus } from '../components/modalFocus.js'

// The leading digits of a field as a number above 0, else null.
function positiveInteger(text) {
  const value = Number.parseInt(text, 10)
  return Number.isNaN(value) || value <= 0 ? null : value
}

// Halves round up.
const scaled = (value, factor) => String(Math.floor(value * factor + 0.5))

// Asks for the size of a resized export. Starts from the size on screen;
// with the box ticked each field follows the other at the picture's ratio.
export function ViewerResizeDialog({ labels, naturalWidth, naturalHeight, onApply, onCancel }) {
  const [width, setWidth] = useState(naturalWidth > 0 ? String(naturalWidth) : '')
  const [height, setHeight] = useState(naturalHeight > 0 ? String(naturalHeight) : '')
  const [keepAspect, setKeepAspect] = useState(true)
  const ratio = naturalWidth > 0 && naturalHeight > 0 ? naturalHeight / naturalWidth : null
  const panelRef = useRef(null)
  const firstRef = useRef(null)
  useModalFocus(true, panelRef, firstRef)

  const typeWidth = (text) => {
    setWidth(text)
    const value = positiveInteger(text)
    if (keepAspect && ratio !== null && value !== null) setHeight(scaled(value, ratio))
  }
  const typeHeight = (text) => {
    setHeight(text)
    const value = positiveInteger(text)
    if (keepAspect && ratio !== null && value !== null) setWidth(scaled(value, 1 / ratio))
  }
  const toggleKeep = (checked) => {
    setKeepAspect(checked)
    const value = positiveInteger(width)
    if (checked && ratio !== null && value !== null) setHeight(scaled(value, ratio))
  }
  const apply = () => {
    const w = positiveInteger(width)
    const h = positiveInteger(height)
    if (w === null || h === null) return
    onApply(w, h, keepAspect)
  }

  return (
    <div className="iv-dialog-backdrop" role="presentation" onClick={onCancel}>
      <div
        ref={panelRef}
        className="iv-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={labels.resizeTitle}
        onClick={(event) => event.stopPropagation()}
      >
        <h2 className="iv-dialog-title">{labels.resizeTitle}</h2>
        <label className="iv-field">
          <span>{labels.width}</span>
          <input
            ref={firstRef}
            type="number"
            min="1"
            value={width}
            onChange={(event) => typeWidth(event.target.value)}
          />
        </label>
        <label className="iv-field">
          <span>{labels.height}</span>
          <input
            type="number"
            min="1"
            value={height}
            onChange={(event) => typeHeight(event.target.value)}
          />
        </label>
        <label className="iv-check">
          <input
            type="checkbox"
            checked={keepAspect}
            onChange={(event) => toggleKeep(event.target.checked)}
          />
          <span>{labels.keepAspect}</span>
        </label>
        <div className="iv-dialog-footer">
          <button type="button" className="btn ghost" onClick={onCancel}>
            {labels.cancel}
          </button>
          <button type="button" className="btn primary" onClick={apply}>
            {labels.apply}
          </button>
        </div>
      </div>
    </div>
  )
}
