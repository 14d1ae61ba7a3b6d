// The full-window editor for printing one photo: photo, frame, filter,
// effects, border, paper and orientation, with a live approximation of the
// sheet. Export goes to the host; printing to the final preview.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { errorText } from '../api/bridge.js'
import { logIgnored } from '../api/ignored.js'
import { viewerDisplaySrc } from '../api/viewer.js'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useEscapeKey, useModalFocus } from '../components/modalFocus.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { FinalPrintPreview } from './FinalPrintPreview.jsx'
import { startingConfig, withPhotoId } from './printCatalog.js'
import { RangeRow, BorderPanel, FramePanel, PaperSizePanel } from './StudioPanels.jsx'
import { StudioPreview } from './StudioPreview.jsx'

// A failed print is told under the program's name, as the main window is titled.
const PROGRAM_NAME = 'Tovanel'

const TABS = [
  ['frames', 'print.tabFrames'],
  ['border', 'print.tabBorder'],
  ['paper', 'print.tabPaper'],
]

function stripThumbnail(photo) {
  return (
    photo.localThumbnailDataUrl ||
    toAssetUrl(photo.localThumbnailPath) ||
    toAssetUrl(photo.localOriginalPath) ||
    ''
  )
}

export function PhotoStrip({ photos, selectedId, onSelect }) {
  const selectedRef = useRef(null)
  useEffect(() => {
    selectedRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest', inline: 'center' })
  }, [selectedId])
  return (
    <div className="photo-strip">
      {photos.map((photo) => {
        const selected = photo.photoId === selectedId
        const thumbnail = stripThumbnail(photo)
        const tip = photo.caption || photo.uploaderName || ''
        return (
          <button
            key={photo.photoId}
            ref={selected ? selectedRef : null}
            type="button"
            className={`photo-strip__item${selected ? ' selected' : ''}`}
            aria-pressed={selected}
            aria-label={tip || photo.photoId}
            title={tip}
            onClick={() => onSelect(photo.photoId)}
          >
            {thumbnail ? (
              <img className="photo-strip__thumb" src={thumbnail} alt="" draggable="false" />
            ) : (
              <span className="photo-strip__thumb placeholder" />
            )}
          </button>
        )
      })}
    </div>
  )
}

// The address of the photo's full-size picture. A reply for a selection that
// has changed meanwhile is dropped.
function useDisplaySource(photo) {
  const [source, setSource] = useState('')
  useEffect(() => {
    if (!photo) {
      setSource('')
      return undefined
    }
    if (photo.localOriginalDataUrl) {
      setSource(photo.localOriginalDataUrl)
      return undefined
    }
    const fallback = toAssetUrl(photo.localThumbnailPath) || photo.localThumbnailDataUrl || ''
    const original = photo.localOriginalPath
    if (!original) {
      setSource(fallback)
      return undefined
    }
    let cancelled = false
    viewerDisplaySrc(original).then(
      (reply) => {
        if (!cancelled) setSource(toAssetUrl(reply) || toAssetUrl(original) || fallback)
      },
      () => {
        if (!cancelled) setSource(toAssetUrl(original) || fallback)
      },
    )
    return () => {
      cancelled = true
    }
  }, [photo])
  return source
}

export function PrintStudio({ photos, initialPhotoId, onClose, onExport }) {
  const t = useTranslate()
  const list = useMemo(() => (Array.isArray(photos) ? photos : []), [photos])
  const [selectedId, setSelectedId] = useState(initialPhotoId)
  const [config, setConfig] = useState(startingConfig)
  const [tab, setTab] = useState('frames')
  const [exporting, setExporting] = useState(false)
  const [finalOpen, setFinalOpen] = useState(false)
  const exportingRef = useRef(false)
  const panelRef = useRef(null)
  const backRef = useRef(null)
  const photo = useMemo(() => list.find((item) => item.photoId === selectedId), [list, selectedId])
  const photoSrc = useDisplaySource(photo)
  const update = useCallback((changes) => setConfig((old) => ({ ...old, ...changes })), [])
  useModalFocus(true, panelRef, backRef)

  // The orientation follows the photo: its recorded size, else its picture.
  useLayoutEffect(() => {
    const width = photo?.metadata?.width
    const height = photo?.metadata?.height
    if (width && height) {
      update({ landscape: width > height })
      return undefined
    }
    if (!photoSrc) return undefined
    let current = true
    const picture = new window.Image()
    picture.onload = () => {
      if (current) update({ landscape: picture.naturalWidth > picture.naturalHeight })
    }
    picture.src = photoSrc
    return () => {
      current = false
      picture.onload = null
    }
  }, [photo, photoSrc, update])

  // The final preview over the studio takes Escape for itself.
  useEscapeKey(!finalOpen, panelRef, onClose)

  const sent = useMemo(() => withPhotoId(config, selectedId), [config, selectedId])

  const startExport = async () => {
    if (exportingRef.current) return
    exportingRef.current = true
    setExporting(true)
    try {
      await onExport?.(withPhotoId(config, selectedId))
    } catch (failure) {
      // The host shows the outcome.
      logIgnored('the print file export', failure)
    } finally {
      exportingRef.current = false
      setExporting(false)
    }
  }

  // In a dialog of the page's own: the engine's alert box would be titled with
  // the page's address and its button in the desktop's language.
  const [printFailure, setPrintFailure] = useState(null)
  const showPrintError = useCallback(
    (failure) => setPrintFailure(t('print.printError', { error: errorText(t, failure) })),
    [t],
  )
  const closeFinal = useCallback(() => setFinalOpen(false), [])
  // Arrow keys move between the tabs, as in any tab list.
  const moveTab = (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key]
    if (!step) return
    event.preventDefault()
    const at = TABS.findIndex(([id]) => id === tab)
    const [next] = TABS[(at + step + TABS.length) % TABS.length]
    setTab(next)
    document.getElementById(`print-studio-tab-${next}`)?.focus()
  }
  const multiple = list.length > 1

  return (
    <>
      <div
        className="print-studio-backdrop"
        role="presentation"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose?.()
        }}
      >
        <div
          ref={panelRef}
          className={`print-studio-modal${multiple ? ' print-studio-modal--strip' : ''}`}
          role="dialog"
          aria-modal="true"
          aria-label="Print Studio"
        >
          <header className="print-studio-header">
            <button
              ref={backRef}
              type="button"
              className="studio-btn studio-btn--icon"
              aria-label={t('common.close')}
              onClick={() => onClose?.()}
            >
              ←
            </button>
            <h2 className="print-studio-title">
              <span aria-hidden="true">🖨</span> Print Studio
            </h2>
            <div className="print-studio-actions">
              <button
                type="button"
                className="studio-btn"
                title={config.landscape ? t('print.toPortrait') : t('print.toLandscape')}
                onClick={() => update({ landscape: !config.landscape })}
              >
                {config.landscape
                  ? `⇅ ${t('print.orientationPortrait')}`
                  : `⇄ ${t('print.orientationLandscape')}`}
              </button>
              <button
                type="button"
                className="studio-btn studio-btn--print"
                title={t('print.printTitle')}
                disabled={finalOpen}
                onClick={() => setFinalOpen(true)}
              >
                <span aria-hidden="true">🖨 </span>
                {t('print.printBtn')}
              </button>
              <button
                type="button"
                className="studio-btn studio-btn--primary"
                disabled={exporting}
                onClick={startExport}
              >
                {exporting ? t('print.exporting') : t('print.exportBtn')}
              </button>
            </div>
          </header>
          {multiple ? (
            <PhotoStrip photos={list} selectedId={selectedId} onSelect={setSelectedId} />
          ) : null}
          <div className="print-studio-body">
            <div className="print-studio-center">
              <StudioPreview
                config={config}
                photo={photo}
                photoSrc={photoSrc}
                onFilter={(filterId) => update({ filterId })}
              />
              <div className="print-studio-effects">
                <RangeRow
                  label={t('print.grain')}
                  value={config.grainIntensity}
                  min={0}
                  max={100}
                  step={1}
                  onChange={(grainIntensity) => update({ grainIntensity })}
                />
                <RangeRow
                  label={t('print.vignette')}
                  value={config.vignetteIntensity}
                  min={0}
                  max={100}
                  step={1}
                  onChange={(vignetteIntensity) => update({ vignetteIntensity })}
                />
              </div>
            </div>
            <div className="print-studio-controls">
              <div className="print-studio-tabs" role="tablist" onKeyDown={moveTab}>
                {TABS.map(([id, key]) => (
                  <button
                    key={id}
                    type="button"
                    role="tab"
                    id={`print-studio-tab-${id}`}
                    aria-selected={tab === id}
                    tabIndex={tab === id ? 0 : -1}
                    aria-controls="print-studio-tabpanel"
                    className={`print-studio-tab${tab === id ? ' active' : ''}`}
                    onClick={() => setTab(id)}
                  >
                    {t(key)}
                  </button>
                ))}
              </div>
              <div
                id="print-studio-tabpanel"
                className="print-studio-tabpanel"
                role="tabpanel"
                aria-labelledby={`print-studio-tab-${tab}`}
              >
                {tab === 'frames' ? (
                  <FramePanel frameId={config.frameId} onSelect={(frameId) => update({ frameId })} />
                ) : null}
                {tab === 'border' ? (
                  <BorderPanel
                    border={config.border}
                    frameId={config.frameId}
                    caption={config.caption}
                    onBorder={(border) => update({ border })}
                    onCaption={(caption) => update({ caption })}
                  />
                ) : null}
                {tab === 'paper' ? (
                  <PaperSizePanel
                    paperSizeId={config.paperSizeId}
                    photo={photo}
                    onSelect={(paperSizeId) => update({ paperSizeId })}
                  />
                ) : null}
              </div>
            </div>
          </div>
        </div>
      </div>
      <FinalPrintPreview
        open={finalOpen}
        config={sent}
        photoSrc={photoSrc}
        onClose={closeFinal}
        onError={showPrintError}
      />
      <MessageDialog
        open={printFailure !== null}
        type="error"
        title={PROGRAM_NAME}
        message={printFailure}
        onClose={() => setPrintFailure(null)}
      />
    </>
  )
}
