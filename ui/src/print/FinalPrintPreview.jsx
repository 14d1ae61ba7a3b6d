// The last step before the printer: the sheet with the printer's safe area
// marked, the margins (remembered per paper) and the quality (remembered
// once), the measurement pattern, and the print with its phases.
import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { printPhoto, printTestPattern } from '../api/commands.js'
import { useEscapeKey, useModalFocus } from '../components/modalFocus.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { FramedPhoto, framedPhotoProps } from './FramedPhoto.jsx'
import { placePage } from './frameGeometry.js'
import { PRINT_QUALITIES, paperDimensions } from './printCatalog.js'
import {
  loadMargins,
  loadQuality,
  pageStorage,
  saveMargins,
  saveQuality,
  shownMargins,
} from './printStorage.js'
import { RangeRow } from './StudioPanels.jsx'
import { useFittedSheet } from './StudioPreview.jsx'

const SIDES = [
  ['topMm', 'print.margin.top'],
  ['rightMm', 'print.margin.right'],
  ['bottomMm', 'print.margin.bottom'],
  ['leftMm', 'print.margin.left'],
]

const PAPER_DEFAULT_LINES = [
  ['print.finalPreview.paperDefaultsKgName', 'print.finalPreview.paperDefaultsKgValues'],
  ['print.finalPreview.paperDefaults2LName', 'print.finalPreview.paperDefaults2LValues'],
  ['print.finalPreview.paperDefaultsA4Name', 'print.finalPreview.paperDefaultsA4Values'],
]

export function MarginPanel({ margins, onChange }) {
  const t = useTranslate()
  return (
    <section className="margin-panel">
      <h3 className="margin-panel__title">{t('print.margin.title')}</h3>
      {SIDES.map(([side, key]) => (
        <RangeRow
          key={side}
          className="margin-slider-row"
          label={t(key)}
          value={margins[side]}
          min={0}
          max={20}
          step={0.5}
          unit="mm"
          onChange={(value) => onChange({ ...margins, [side]: value })}
        />
      ))}
      <p className="margin-panel__hint">{t('print.finalPreview.hint')}</p>
    </section>
  )
}

// The dashed outline of what the printer can reach, over the whole sheet.
export function SafeAreaMarker({ margins, paperSizeId, landscape }) {
  const { w, h } = paperDimensions(paperSizeId, landscape)
  const shown = shownMargins(margins)
  return (
    <div
      className="safe-area-marker"
      aria-hidden="true"
      style={{
        top: `${(shown.topMm / h) * 100}%`,
        bottom: `${(shown.bottomMm / h) * 100}%`,
        left: `${(shown.leftMm / w) * 100}%`,
        right: `${(shown.rightMm / w) * 100}%`,
      }}
    />
  )
}

// While `busy`, the phase of every "print-progress" event.
function usePrintPhase(busy, setPhase) {
  useNativeEvent(
    'print-progress',
    (progress) => {
      if (typeof progress?.phase === 'string') setPhase(progress.phase)
    },
    busy,
  )
}

export function FinalPrintPreview({ open, config, photoSrc, onClose, onError }) {
  const t = useTranslate()
  const paperSizeId = config.paperSizeId
  const [margins, setMargins] = useState(() => loadMargins(pageStorage(), paperSizeId))
  const [quality, setQuality] = useState(() => loadQuality(pageStorage()))
  const [busy, setBusy] = useState(false)
  const [phase, setPhase] = useState(null)
  const busyRef = useRef(false)
  const panelRef = useRef(null)
  const printRef = useRef(null)
  const stageRef = useRef(null)
  useModalFocus(open, panelRef, printRef)
  usePrintPhase(busy, setPhase)

  // Showing reloads the paper's margins and the quality and stores them back,
  // so values that did not read come back in their valid form.
  useLayoutEffect(() => {
    if (!open) return
    const storage = pageStorage()
    const loadedMargins = loadMargins(storage, paperSizeId)
    const loadedQuality = loadQuality(storage)
    setMargins(loadedMargins)
    setQuality(loadedQuality)
    saveMargins(storage, paperSizeId, loadedMargins)
    saveQuality(storage, loadedQuality)
  }, [open, paperSizeId])

  useEffect(() => {
    if (!open) return undefined
    const body = document.body
    const previous = body.style.overflow
    body.style.overflow = 'hidden'
    return () => {
      body.style.overflow = previous
    }
  }, [open])

  useEscapeKey(open, panelRef, () => {
    if (!busyRef.current) onClose?.()
  })

  const changeMargins = (next) => {
    setMargins(next)
    saveMargins(pageStorage(), paperSizeId, next)
  }
  const changeQuality = (next) => {
    setQuality(next)
    saveQuality(pageStorage(), next)
  }

  const print = async () => {
    if (busyRef.current) return
    busyRef.current = true
    setPhase('rendering')
    setBusy(true)
    try {
      await printPhoto({ ...config, printSafetyMargins: margins, printQuality: quality })
      onClose?.()
    } catch (failure) {
      onError?.(failure)
    } finally {
      busyRef.current = false
      setBusy(false)
      setPhase(null)
    }
  }

  const printPattern = () => {
    printTestPattern(config.paperSizeId, config.landscape).catch((failure) => onError?.(failure))
  }

  return open ? (
    <FinalPreviewDialog
      t={t}
      config={config}
      photoSrc={photoSrc}
      margins={margins}
      quality={quality}
      busy={busy}
      phase={phase}
      panelRef={panelRef}
      printRef={printRef}
      stageRef={stageRef}
      onMargins={changeMargins}
      onQuality={changeQuality}
      onPrint={print}
      onPattern={printPattern}
      onClose={onClose}
    />
  ) : null
}

function FinalPreviewDialog({
  t,
  config,
  photoSrc,
  margins,
  quality,
  busy,
  phase,
  panelRef,
  printRef,
  stageRef,
  onMargins,
  onQuality,
  onPrint,
  onPattern,
  onClose,
}) {
  const sheet = useFittedSheet(stageRef, config.paperSizeId, config.landscape)
  const shown = shownMargins(margins)
  // CSS pixels per millimetre of the sheet.
  const perMm = sheet.w > 0 ? sheet.width / sheet.w : 0
  const placed = placePage(sheet.w, sheet.h, shown, sheet.page)
  // The page is drawn into the part of the sheet inside the margins.
  const pageScale = sheet.page.width > 0 ? (placed.width * perMm) / sheet.page.width : 0
  const phaseText = t(`print.printing.${phase ?? 'rendering'}`)
  return (
    <div className="final-preview-backdrop" role="presentation">
      <div
        ref={panelRef}
        className="final-preview-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('print.finalPreview.title')}
      >
        <header className="final-preview-header">
          <h2 className="final-preview-title">{t('print.finalPreview.title')}</h2>
          <button
            type="button"
            className="final-preview-close"
            aria-label="Close"
            disabled={busy}
            onClick={() => onClose?.()}
          >
            ×
          </button>
        </header>
        <div className="final-preview-body">
          <div className="final-preview-main">
            <div ref={stageRef} className="final-preview-stage">
              <div
                className={`final-preview-sheet${sheet.width > 0 ? '' : ' is-unmeasured'}`}
                data-testid="final-sheet"
                style={{ width: `${sheet.width}px`, height: `${sheet.height}px` }}
              >
                <div
                  className="final-preview-page"
                  style={{
                    left: `${placed.left * perMm}px`,
                    top: `${placed.top * perMm}px`,
                    width: `${placed.width * perMm}px`,
                    height: `${placed.height * perMm}px`,
                  }}
                >
                  <FramedPhoto {...framedPhotoProps(config, photoSrc, sheet.page, pageScale)} />
                </div>
                <SafeAreaMarker
                  margins={margins}
                  paperSizeId={config.paperSizeId}
                  landscape={config.landscape}
                />
              </div>
            </div>
            <p className="final-preview-legend">{t('print.finalPreview.markerLegend')}</p>
            <div className="final-preview-defaults">
              <p className="final-preview-defaults__title">
                {t('print.finalPreview.paperDefaultsTitle')}
              </p>
              {PAPER_DEFAULT_LINES.map(([name, values]) => (
                <p key={name} className="final-preview-defaults__line">
                  <strong>{t(name)}</strong>
                  {`: ${t(values)}`}
                </p>
              ))}
            </div>
          </div>
          <div className="final-preview-side">
            <MarginPanel margins={margins} onChange={onMargins} />
            <div className="final-preview-quality">
              <label className="final-preview-quality__label" htmlFor="final-preview-quality">
                {t('print.quality.title')}
              </label>
              <select
                id="final-preview-quality"
                className="final-preview-quality__select"
                value={quality}
                disabled={busy}
                onChange={(event) => onQuality(event.target.value)}
              >
                {PRINT_QUALITIES.map((id) => (
                  <option key={id} value={id}>
                    {t(`print.quality.${id}`)}
                  </option>
                ))}
              </select>
              <p className="final-preview-hint">{t('print.quality.hint')}</p>
            </div>
            <button
              type="button"
              className="studio-btn final-preview-pattern"
              disabled={busy}
              onClick={onPattern}
            >
              {t('print.finalPreview.testPattern')}
            </button>
            <p className="final-preview-hint">{t('print.finalPreview.testPatternHint')}</p>
            <p className="final-preview-hint">{t('print.finalPreview.paperHint')}</p>
            <p className="final-preview-hint">{t('print.finalPreview.autoMarginHint')}</p>
          </div>
        </div>
        <footer className="final-preview-footer">
          {busy ? (
            <div
              className="final-preview-progress"
              role="progressbar"
              aria-label={phaseText}
              aria-valuetext={phaseText}
            >
              <div className="final-preview-progress__fill" />
            </div>
          ) : null}
          <button
            type="button"
            className="studio-btn final-preview-cancel"
            disabled={busy}
            onClick={() => onClose?.()}
          >
            {t('print.finalPreview.cancel')}
          </button>
          <button
            ref={printRef}
            type="button"
            className="studio-btn studio-btn--primary final-preview-print"
            disabled={busy}
            onClick={onPrint}
          >
            {busy ? (
              <>
                <span className="final-preview-spinner" aria-hidden="true" />
                {phaseText}
              </>
            ) : (
              t('print.finalPreview.print')
            )}
          </button>
        </footer>
      </div>
    </div>
  )
}
