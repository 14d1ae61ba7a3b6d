// The full-window editor for printing one photo: photo, frame, filter,
// effects, border, paper and orientation, with a live approximation of the
// sheet. Export goes to the host; printing to the final preview.
import { useEffect, useRef } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useEscapeKey, useModalFocus } from '../components/modalFocus.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { FinalPrintPreview } from './FinalPrintPreview.jsx'
import { RangeRow, BorderPanel, FramePanel, PaperSizePanel } from './StudioPanels.jsx'
import { StudioPreview } from './StudioPreview.jsx'
import { STUDIO_TABS, tabAfter } from './studioState.js'
import { usePrintStudio } from './usePrintStudio.js'

// A failed print is told under the program's name, as the main window is titled.
const PROGRAM_NAME = 'Tovanel'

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

export function PrintStudio({ photos, initialPhotoId, onClose, onExport }) {
  const t = useTranslate()
  const studio = usePrintStudio({ photos, initialPhotoId, onExport })
  const { list, photo, photoSrc, update } = studio
  const { selectedId, config, tab, exporting, finalOpen, printFailure } = studio.state
  const panelRef = useRef(null)
  const backRef = useRef(null)
  useModalFocus(true, panelRef, backRef)

  // The final preview over the studio takes Escape for itself.
  useEscapeKey(!finalOpen, panelRef, onClose)

  // Arrow keys move between the tabs, as in any tab list.
  const moveTab = (event) => {
    const next = tabAfter(tab, event.key)
    if (!next) return
    event.preventDefault()
    studio.chooseTab(next)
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
                onClick={studio.openFinal}
              >
                <span aria-hidden="true">🖨 </span>
                {t('print.printBtn')}
              </button>
              <button
                type="button"
                className="studio-btn studio-btn--primary"
                disabled={exporting}
                onClick={studio.startExport}
              >
                {exporting ? t('print.exporting') : t('print.exportBtn')}
              </button>
            </div>
          </header>
          {multiple ? (
            <PhotoStrip photos={list} selectedId={selectedId} onSelect={studio.select} />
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
                {STUDIO_TABS.map(([id, key]) => (
                  <button
                    key={id}
                    type="button"
                    role="tab"
                    id={`print-studio-tab-${id}`}
                    aria-selected={tab === id}
                    tabIndex={tab === id ? 0 : -1}
                    aria-controls="print-studio-tabpanel"
                    className={`print-studio-tab${tab === id ? ' active' : ''}`}
                    onClick={() => studio.chooseTab(id)}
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
        config={studio.sent}
        photoSrc={photoSrc}
        onClose={studio.closeFinal}
        onError={studio.showPrintError}
      />
      <MessageDialog
        open={printFailure !== null}
        type="error"
        title={PROGRAM_NAME}
        message={printFailure}
        onClose={studio.closeFailure}
      />
    </>
  )
}
