import { fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { installFakeBridge } from './fakeBridge.testkit.js'
import { PrintStudio } from './PrintStudio.jsx'
import { BORDER_SWATCHES, fitSheet, paperDimensions } from './printCatalog.js'

const photos = [{ photoId: 'p1', localThumbnailDataUrl: 'data:image/png;base64,AA' }]

function renderStudio(lang = 'en') {
  render(
    <LanguageProvider initialLanguage={lang}>
      <PrintStudio photos={photos} initialPhotoId="p1" onClose={() => {}} onExport={() => {}} />
    </LanguageProvider>,
  )
}

const texts = (selector) => [...document.querySelectorAll(selector)].map((node) => node.textContent)

beforeEach(() => installFakeBridge())
afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
})

describe('what the studio offers', () => {
  it('shows each filter through its own chain, in order', () => {
    renderStudio()
    const items = [...document.querySelectorAll('.filter-strip__item')]
    expect(items.map((item) => [item.textContent, item.querySelector('img').style.filter])).toEqual([
      ['Original', 'none'],
      ['B&W', 'grayscale(1) contrast(1.05)'],
      ['Dramatic B&W', 'grayscale(1) contrast(1.35) brightness(1.05)'],
      ['Vintage', 'sepia(0.65) brightness(1.08) contrast(0.92)'],
      ['Kodak Portra', 'contrast(1.05) brightness(1.05) saturate(0.88) hue-rotate(5deg)'],
      ['Kodak Gold', 'contrast(1.1) brightness(1.08) saturate(1.15) hue-rotate(10deg)'],
      ['Fuji Pro', 'contrast(0.97) brightness(1.05) saturate(0.82) hue-rotate(-5deg)'],
      ['Fuji Velvia', 'contrast(1.2) saturate(1.45) brightness(0.97) hue-rotate(-5deg)'],
      ['Light & Airy', 'brightness(1.18) saturate(0.72) contrast(0.88)'],
      ['Moody', 'brightness(0.85) contrast(1.28) saturate(1.08)'],
      ['Dramatic', 'contrast(1.42) brightness(0.93) saturate(1.18)'],
      ['Fade', 'brightness(1.1) contrast(0.82) saturate(0.65)'],
    ])
  })

  it.each([
    ['Classic', 'classic, museum, modern, minimal, double_mat, gold_ornate, silver, wood'],
    ['Film', 'polaroid, film_strip, kraft, vintage_paper'],
    ['Seasonal', 'spring, autumn, winter, summer'],
    ['Creative', 'watercolor, glass, neon, rainbow, lace, blueprint'],
  ])('lists the %s frames in catalogue order', (category, ids) => {
    renderStudio()
    expect(texts('.frame-panel__category')).toEqual(['Classic', 'Film', 'Seasonal', 'Creative'])
    fireEvent.click(screen.getByRole('button', { name: category }))
    const shown = [...document.querySelectorAll('.frame-panel__item')].map((item) => item.dataset.frame)
    expect(shown.join(', ')).toBe(ids)
  })

  it('offers the border colours in order, then the custom picker', () => {
    renderStudio()
    fireEvent.click(screen.getByRole('tab', { name: 'Border' }))
    const swatches = [...document.querySelectorAll('.border-panel__swatch')]
    expect(swatches.map((swatch) => swatch.getAttribute('aria-label'))).toEqual([...BORDER_SWATCHES])
    expect(swatches[0].getAttribute('aria-pressed')).toBe('true')
    const picker = screen.getByLabelText('Custom color')
    fireEvent.change(picker, { target: { value: '#123456' } })
    expect(document.querySelectorAll('.border-panel__swatch.selected').length).toBe(0)
    expect(document.querySelector('.border-panel__custom').classList.contains('selected')).toBe(true)
    expect(document.querySelector('.border-panel__custom').getAttribute('title')).toBe('Custom color')
    expect(texts('.range-row__value')).toEqual(['0', '0', '3mm', '2mm', '0px'])
  })

  it.each([
    ['en', ['KG Postcard (4R)', '2L (5R)', 'A4', 'L (3R)', 'Square']],
    ['ko', ['KG 엽서 (4R)', '2L판 (5R)', 'A4', 'L판 (3R)', '정방형']],
  ])('lists the papers with their lines in %s', (lang, labels) => {
    renderStudio(lang)
    fireEvent.click(screen.getAllByRole('tab')[2])
    expect(texts('.paper-panel__label')).toEqual(labels)
    expect(texts('.paper-panel__dims')).toEqual([
      '4×6" · 102×152mm',
      '5×7" · 127×178mm',
      '8.27×11.69" · 210×297mm',
      '3.5×5" · 89×127mm',
      '5×5" · 127×127mm',
    ])
  })

  it('names the paper under the sheet in portrait millimetres', () => {
    renderStudio()
    fireEvent.click(screen.getByRole('tab', { name: 'Paper' }))
    fireEvent.click(document.querySelector('[data-paper="2l"]'))
    fireEvent.click(screen.getByRole('button', { name: '⇄ Landscape' }))
    expect(document.querySelector('.studio-preview__paper').textContent).toBe('2L (5R) · 127×178mm')
  })
})

describe('the sheet on screen', () => {
  it.each([
    ['a wide stage limits by height', [800, 300], 'kg', false, { width: 300 * (102 / 152), height: 300 }],
    ['a tall stage limits by width', [300, 800], 'kg', false, { width: 300, height: 300 * (152 / 102) }],
    ['landscape swaps the sides', [600, 600], 'a4', true, { width: 600, height: 600 * (210 / 297) }],
    ['an unknown paper is a postcard', [102, 1000], 'A4', false, { width: 102, height: 152 }],
    ['an unmeasured stage has no sheet', [0, 500], 'kg', false, { width: 0, height: 0 }],
  ])('%s', (_, [stageWidth, stageHeight], paper, landscape, expected) => {
    const { w, h } = paperDimensions(paper, landscape)
    const sheet = fitSheet(stageWidth, stageHeight, w, h)
    expect(sheet.width).toBeCloseTo(expected.width, 6)
    expect(sheet.height).toBeCloseTo(expected.height, 6)
  })
})
