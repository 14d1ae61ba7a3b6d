// The framed photo of the preview sheets: frame, mat, the photo covering its
// window through the filter, and the vignette and grain over it. It only
// resembles the print, which the native renderer draws at 300 dpi.
import { useId } from 'react'
import { SEASON_FRAMES, filterChain, mmToCssPx } from './printCatalog.js'
import { SEASON_STICKERS, STICKER_TURNS } from './seasonStickers.js'

const CORNERS = ['tl', 'tr', 'br', 'bl']

// Frames whose mat is the border width alone; the listed others add the
// inner margin, and a few ignore the border settings altogether.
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
const BORDER_ONLY = new Set(['modern', 'minimal', 'silver', 'wood', 'watercolor', 'glass', 'neon'])
const FIXED_MAT = new Set(['polaroid', 'film_strip'])
// Frames with an outer band around their mat.
const BANDED = new Set(['museum', 'double_mat', 'gold_ornate', 'silver', 'wood', 'rainbow'])

function matPadding(frameId, b, m) {
  if (FIXED_MAT.has(frameId)) return 0
  if (frameId === 'lace') return b + 6
  if (BORDER_ONLY.has(frameId) || !KNOWN_FRAMES.has(frameId)) return b
  return b + m
}

export function SeasonalCorners({ frameId }) {
  if (!SEASON_FRAMES.includes(frameId)) return null
  const source = SEASON_STICKERS[frameId]
  return (
    <div className="seasonal-corners" aria-hidden="true">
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

// `plain` shows the photo as it is: no filter, vignette or grain.
export function FramedPhoto({
  frameId,
  border,
  caption,
  photoSrc,
  filterId,
  vignetteIntensity,
  grainIntensity,
  plain = false,
}) {
  const b = mmToCssPx(border?.thicknessMm ?? 0)
  const m = mmToCssPx(border?.innerMarginMm ?? 0)
  const r = Number(border?.cornerRadiusPx) || 0
  const known = KNOWN_FRAMES.has(frameId)
  const variant = known ? frameId : 'custom'
  const frameStyle = {
    '--frame-pad': `${matPadding(frameId, b, m)}px`,
    '--frame-radius': `${r}px`,
    '--frame-color': border?.color ?? '#ffffff',
  }
  const photoFilter = plain ? 'none' : filterChain(filterId)
  const frame = (
    <div className="framed-photo__mat">
      <SeasonalCorners frameId={frameId} />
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
  )
  return (
    <div
      className={`framed-photo framed-photo--${variant}${BANDED.has(frameId) ? ' framed-photo--banded' : ''}`}
      data-frame={frameId}
      style={frameStyle}
    >
      {frameId === 'watercolor' ? <WatercolorEdgeFilter /> : null}
      {frame}
    </div>
  )
}
