// The studio's control panels: frames, border and paper, and the labelled
// range row they and the final preview share.
import { useId, useState } from 'react'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import {
  BORDER_SWATCHES,
  CAPTION_LIMIT,
  FRAMES,
  FRAME_CATEGORIES,
  PAPER_SIZES,
  dimensionsLine,
  lowResolution,
} from './printCatalog.js'

export function RangeRow({ label, value, min, max, step, unit = '', disabled, onChange, className }) {
  const id = useId()
  const shown = unit ? `${value}${unit}` : `${value}`
  return (
    <div className={`range-row${className ? ` ${className}` : ''}`}>
      <label className="range-row__label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="range-row__input"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-valuetext={shown}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <output className="range-row__value" htmlFor={id}>
        {shown}
      </output>
    </div>
  )
}

export function FrameSwatch({ frameId }) {
  return <span className={`frame-swatch frame-swatch--${frameId}`} aria-hidden="true" />
}

export function FramePanel({ frameId, onSelect }) {
  const t = useTranslate()
  // Starts at the first category each time the tab shows the panel again.
  const [category, setCategory] = useState('classic')
  return (
    <div className="frame-panel">
      <div className="frame-panel__categories">
        {FRAME_CATEGORIES.map((id) => (
          <button
            key={id}
            type="button"
            className={`frame-panel__category${id === category ? ' active' : ''}`}
            aria-pressed={id === category}
            onClick={() => setCategory(id)}
          >
            {t(`print.cat.${id}`)}
          </button>
        ))}
      </div>
      <div className="frame-panel__grid">
        {FRAMES.filter((frame) => frame.category === category).map((frame) => (
          <button
            key={frame.id}
            type="button"
            className={`frame-panel__item${frame.id === frameId ? ' selected' : ''}`}
            aria-pressed={frame.id === frameId}
            data-frame={frame.id}
            onClick={() => onSelect(frame.id)}
          >
            <FrameSwatch frameId={frame.id} />
            <span className="frame-panel__label">{t(`print.frame.${frame.id}`)}</span>
          </button>
        ))}
      </div>
    </div>
  )
}

export function BorderPanel({ border, frameId, caption, onBorder, onCaption }) {
  const t = useTranslate()
  const captionId = useId()
  const set = (key) => (value) => onBorder({ ...border, [key]: value })
  const swatchChosen = BORDER_SWATCHES.includes(border.color.toLowerCase())
  return (
    <div className="border-panel">
      <RangeRow
        label={t('print.borderThickness')}
        value={border.thicknessMm}
        min={0}
        max={30}
        step={0.5}
        unit="mm"
        onChange={set('thicknessMm')}
      />
      <RangeRow
        label={t('print.innerMargin')}
        value={border.innerMarginMm}
        min={0}
        max={20}
        step={0.5}
        unit="mm"
        onChange={set('innerMarginMm')}
      />
      <RangeRow
        label={t('print.cornerRadius')}
        value={border.cornerRadiusPx}
        min={0}
        max={40}
        step={1}
        unit="px"
        onChange={set('cornerRadiusPx')}
      />
      <div className="border-panel__colors" role="group" aria-label={t('print.borderColor')}>
        <span className="border-panel__colors-label">{t('print.borderColor')}</span>
        <div className="border-panel__swatches">
          {BORDER_SWATCHES.map((color) => (
            <button
              key={color}
              type="button"
              className={`border-panel__swatch${border.color.toLowerCase() === color ? ' selected' : ''}`}
              aria-label={color}
              aria-pressed={border.color.toLowerCase() === color}
              style={{ backgroundColor: color }}
              onClick={() => set('color')(color)}
            />
          ))}
          <label
            className={`border-panel__custom${swatchChosen ? '' : ' selected'}`}
            title={t('print.customColor')}
          >
            <span aria-hidden="true">+</span>
            <input
              className="border-panel__picker"
              type="color"
              aria-label={t('print.customColor')}
              value={border.color}
              onChange={(event) => set('color')(event.target.value)}
            />
          </label>
        </div>
      </div>
      {frameId === 'polaroid' ? (
        <div className="border-panel__caption">
          <label htmlFor={captionId}>{t('print.polaroidCaption')}</label>
          <input
            id={captionId}
            className="caption-input"
            type="text"
            maxLength={CAPTION_LIMIT}
            placeholder={t('print.captionPlaceholder')}
            value={caption}
            onChange={(event) => onCaption(event.target.value.slice(0, CAPTION_LIMIT))}
          />
        </div>
      ) : null}
    </div>
  )
}

export function PaperSizePanel({ paperSizeId, photo, onSelect }) {
  const t = useTranslate()
  return (
    <div className="paper-panel">
      {PAPER_SIZES.map((paper) => {
        const warn = lowResolution(photo, paper)
        return (
          <button
            key={paper.id}
            type="button"
            className={`paper-panel__item${paper.id === paperSizeId ? ' selected' : ''}`}
            aria-pressed={paper.id === paperSizeId}
            data-paper={paper.id}
            onClick={() => onSelect(paper.id)}
          >
            <span className="paper-panel__label">{t(`print.paper.${paper.id}`)}</span>
            {warn ? (
              <span className="paper-panel__warn" title={t('print.dpiWarnTitle')}>
                {`⚠ ${t('print.dpiWarn')}`}
              </span>
            ) : null}
            <span className="paper-panel__dims">{dimensionsLine(paper)}</span>
          </button>
        )
      })}
      <p className="paper-panel__note">{t('print.dpiNote')}</p>
    </div>
  )
}
