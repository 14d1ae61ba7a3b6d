// The studio's live sheet, its paper line and the strip of filters.
import { useRef, useState } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { FramedPhoto, framedPhotoProps } from './FramedPhoto.jsx'
import { FILTERS, fitSheet, paperById, paperDimensions } from './printCatalog.js'
import { pageSizePx } from './frameGeometry.js'
import { useElementSize } from './useElementSize.js'

// The small picture a filter button shows.
export function filterThumbnail(photo) {
  if (!photo) return ''
  return (
    photo.localThumbnailDataUrl ||
    toAssetUrl(photo.localThumbnailPath) ||
    photo.localOriginalDataUrl ||
    toAssetUrl(photo.localOriginalPath) ||
    ''
  )
}

export function FilterStrip({ photo, filterId, onSelect }) {
  const t = useTranslate()
  const thumbnail = filterThumbnail(photo)
  return (
    <div className="filter-strip">
      {FILTERS.map((filter) => (
        <button
          key={filter.id}
          type="button"
          className={`filter-strip__item${filter.id === filterId ? ' selected' : ''}`}
          aria-pressed={filter.id === filterId}
          onClick={() => onSelect(filter.id)}
        >
          {thumbnail ? (
            <img
              className="filter-strip__thumb"
              src={thumbnail}
              alt=""
              draggable="false"
              style={{ filter: filter.chain }}
            />
          ) : (
            <span className="filter-strip__thumb filter-strip__thumb--empty" />
          )}
          <span className="filter-strip__label">{t(`print.filter.${filter.id}`)}</span>
        </button>
      ))}
    </div>
  )
}

// The paper as it lies, fitted into `stageRef`'s box, with the page in page
// pixels and the CSS pixels one page pixel takes on screen.
export function useFittedSheet(stageRef, paperSizeId, landscape) {
  const stage = useElementSize(stageRef)
  const { w, h } = paperDimensions(paperSizeId, landscape)
  const fitted = fitSheet(stage.width, stage.height, w, h)
  const page = pageSizePx(paperSizeId, landscape)
  return { ...fitted, w, h, page, scale: page.width > 0 ? fitted.width / page.width : 0 }
}

export function StudioPreview({ config, photo, photoSrc, onFilter }) {
  const t = useTranslate()
  const stageRef = useRef(null)
  const [comparing, setComparing] = useState(false)
  const sheet = useFittedSheet(stageRef, config.paperSizeId, config.landscape)
  const paper = paperById(config.paperSizeId)
  const release = () => setComparing(false)
  return (
    <div className="studio-preview">
      <div ref={stageRef} className="studio-preview__stage">
        <div
          className={`studio-preview__sheet${comparing ? ' is-active' : ''}${sheet.width > 0 ? '' : ' is-unmeasured'}`}
          data-testid="studio-sheet"
          style={{ width: `${sheet.width}px`, height: `${sheet.height}px` }}
          onPointerDown={() => setComparing(true)}
          onPointerUp={release}
          onPointerLeave={release}
          onPointerCancel={release}
        >
          <FramedPhoto {...framedPhotoProps(config, photoSrc, sheet.page, sheet.scale)} plain={comparing} />
        </div>
      </div>
      <p className="studio-preview__paper">
        {`${t(`print.paper.${config.paperSizeId}`)} · ${paper.shortMm}×${paper.longMm}mm`}
      </p>
      <p className="studio-preview__hint">{t('print.compareHint')}</p>
      <FilterStrip photo={photo} filterId={config.filterId} onSelect={onFilter} />
    </div>
  )
}
