// The framed photo of the preview sheets, drawn to the print's own geometry
// (frameGeometry.js) at `scale` CSS pixels per page pixel: its band, mat and
// photo window have the proportions of the 300 dpi page. Patterns and colours
// only resemble the print's, which the native renderer draws.
import { useId } from 'react'
import { frameRings, stickerSizePx } from './frameGeometry.js'
import { SEASON_FRAMES, filterChain } from './printCatalog.js'
import { SEASON_STICKERS, STICKER_TURNS } from './seasonStickers.js'

const CORNERS = ['tl', 'tr', 'br', 'bl']

// Frames with a look of their own; any other id is previewed plain.
const KNOWN_FRAMES = new Set([
  'classic',
  'museum',
  'modern',
  'minimal',
  'polaroid',
  'film_strip',
  'kraft',
  'spring',
  'autumn',
  'winter',
  'double_mat',
  'gold_ornate',
  'silver',
  'wood',
  'vintage_paper',
  'summer',
  'watercolor',
  'glass',
  'neon',
  'rainbow',
  'lace',
  'blueprint',
])

export function SeasonalCorners({ frameId, size }) {
  if (!SEASON_FRAMES.includes(frameId)) return null
  const source = SEASON_STICKERS[frameId]
  return (
    <div className="seasonal-corners" aria-hidden="true" style={size > 0 ? { '--sticker-size': `${size}px` } : undefined}>
      {CORNERS.map((corner, index) => (
        <img
          key={corner}
          className={`seasonal-corners__img seasonal-corners__img--${corner}`}
          data-turn={STICKER_TURNS[index]}
          src={source}
          alt=""
          draggable="false"
        />
      ))}
    </div>
  )
}

export function GrainOverlay({ intensity }) {
  const filterId = `grain-${useId().replaceAll(':', '')}`
  if (!(intensity > 0)) return null
  return (
    <svg
      className="grain-overlay"
      aria-hidden="true"
      opacity={(intensity / 100) * 0.45}
      preserveAspectRatio="none"
    >
      <filter id={filterId}>
        <feTurbulence type="fractalNoise" baseFrequency="0.65" numOctaves="3" stitchTiles="stitch" />
        <feColorMatrix type="saturate" values="0" />
      </filter>
      <rect width="100%" height="100%" filter={`url(#${filterId})`} />
    </svg>
  )
}

export function VignetteOverlay({ intensity }) {
  if (!(intensity > 0)) return null
  return <div className="vignette-overlay" aria-hidden="true" style={{ opacity: intensity / 100 }} />
}

// Roughened edges of the watercolour frame; the swatch of the frame grid
// refers to the same filter, so it shows only while this frame is previewed.
function WatercolorEdgeFilter() {
  return (
    <svg className="framed-photo__defs" aria-hidden="true" width="0" height="0">
      <filter id="watercolor-edge">
        <feTurbulence type="fractalNoise" baseFrequency="0.04" numOctaves="3" result="noise" />
        <feDisplacementMap
          in="SourceGraphic"
          in2="noise"
          scale="6"
          xChannelSelector="R"
          yChannelSelector="G"
        />
      </filter>
    </svg>
  )
}

function FilmHoles({ side }) {
  return (
    <div className={`framed-photo__strip framed-photo__strip--${side}`} aria-hidden="true">
      {Array.from({ length: 6 }, (_, index) => (
        <span key={index} className="framed-photo__hole" />
      ))}
    </div>
  )
}

const px = (value) => `${value}px`

// What both preview sheets hand FramedPhoto: the photo as `config` frames,
// filters and marks it, on a page of `page` page pixels at `scale`.
export function framedPhotoProps(config, photoSrc, page, scale) {
  return {
    frameId: config.frameId,
    border: config.border,
    caption: config.caption,
    photoSrc,
    filterId: config.filterId,
    vignetteIntensity: config.vignetteIntensity,
    grainIntensity: config.grainIntensity,
    page,
    scale,
  }
}

// `plain` shows the photo as it is: no filter, vignette or grain. `page` is the
// page's size in page pixels, `scale` the CSS pixels one page pixel takes.
export function FramedPhoto({
  frameId,
  border,
  caption,
  photoSrc,
  filterId,
  vignetteIntensity,
  grainIntensity,
  page,
  scale = 0,
  plain = false,
}) {
  const r = Number(border?.cornerRadiusPx) || 0
  const known = KNOWN_FRAMES.has(frameId)
  const variant = known ? frameId : 'custom'
  const rings = frameRings(frameId, border)
  const frameStyle = {
    '--frame-band': px(rings.band * scale),
    '--frame-pad-top': px((rings.insets.top - rings.band) * scale),
    '--frame-pad-right': px((rings.insets.right - rings.band) * scale),
    '--frame-pad-bottom': px((rings.insets.bottom - rings.band) * scale),
    '--frame-pad-left': px((rings.insets.left - rings.band) * scale),
    '--frame-radius': px(r),
    '--frame-color': border?.color ?? '#ffffff',
  }
  if (rings.mat) frameStyle['--frame-mat'] = rings.mat
  const photoFilter = plain ? 'none' : filterChain(filterId)
  const stickers = page ? stickerSizePx(page) * scale : 0
  return (
    <div
      className={`framed-photo framed-photo--${variant}${rings.mat ? ' framed-photo--banded' : ''}`}
      data-frame={frameId}
      style={frameStyle}
    >
      {frameId === 'watercolor' ? <WatercolorEdgeFilter /> : null}
      <div className="framed-photo__mat">
        {frameId === 'film_strip' ? <FilmHoles side="left" /> : null}
        <div className="framed-photo__window">
          {photoSrc ? (
            <img
              className="framed-photo__img"
              src={photoSrc}
              alt=""
              draggable="false"
              style={{ filter: photoFilter }}
            />
          ) : (
            <div className="framed-photo__img framed-photo__img--empty" />
          )}
          {plain ? null : <VignetteOverlay intensity={vignetteIntensity} />}
          {plain ? null : <GrainOverlay intensity={grainIntensity} />}
        </div>
        {frameId === 'film_strip' ? <FilmHoles side="right" /> : null}
        {frameId === 'polaroid' ? <div className="framed-photo__caption">{caption}</div> : null}
      </div>
      <SeasonalCorners frameId={frameId} size={stickers} />
    </div>
  )
}
