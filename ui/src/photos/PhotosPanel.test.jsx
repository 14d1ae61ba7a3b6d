import { StrictMode } from 'react'
import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { PhotosPanel } from './PhotosPanel.jsx'

const flush = () => act(async () => {})
const photo = (n, groupId = 'g1', extra = {}) => ({
  photoId: `p${n}`,
  groupId,
  caption: `c${n}`,
  localThumbnailPath: `/cache/t${n}.jpg`,
  localOriginalPath: `/cache/o${n}.jpg`,
  ...extra,
})
const range = (from, to, groupId) => Array.from({ length: to - from + 1 }, (_, i) => photo(from + i, groupId))

let bridge
async function show({ available = [], total = available.length, selected = [], props = {} } = {}) {
  bridge = installFakeBridge({
    load_recent_photos: ({ page }) => ({ photos: typeof available === 'function' ? available(page) : available, totalCount: total }),
    load_all_selected_photos: selected,
    save_group_selected_photos: null,
    clear_wallpaper_state: null,
    open_image_viewer: null,
  })
  const handlers = { onSelectedPhotosChange: vi.fn(), onLimitExceeded: vi.fn(), onPrintClick: vi.fn() }
  render(
    <LanguageProvider initialLanguage="en">
      <PhotosPanel selectedGroupIds={['g1']} title="Family" membershipPlan="free" deviceType={1} {...handlers} {...props} />
    </LanguageProvider>,
  )
  await flush()
  return handlers
}

const left = () => screen.getByRole('region', { name: 'Photos available to select' })
const right = () => screen.getByRole('region', { name: 'Selected photos' })

function drag(tileCaption) {
  const frame = within(left()).getByAltText(tileCaption).closest('.photo-tile__frame')
  const store = {}
  const dataTransfer = { setData: (type, value) => (store[type] = value), getData: (type) => store[type] }
  fireEvent.dragStart(frame, { dataTransfer })
  fireEvent.drop(right(), { dataTransfer })
}

afterEach(removeFakeBridge)

describe('the photos panel', () => {
  it('pages through the photos 50 at a time', async () => {
    await show({ available: (page) => range((page - 1) * 50 + 1, Math.min(page * 50, 120)), total: 120 })
    expect(bridge.calls('load_recent_photos')).toEqual([{ page: 1, pageSize: 50, selectedGroupIds: ['g1'] }])
    expect(within(left()).getAllByRole('listitem')).toHaveLength(50)
    expect(left().textContent).toContain('Page 1 / 3 of 120')
    fireEvent.click(screen.getByRole('button', { name: 'Next 50 →' }))
    await flush()
    fireEvent.click(screen.getByRole('button', { name: 'Next 50 →' }))
    await flush()
    expect(bridge.calls('load_recent_photos').map((args) => args.page)).toEqual([1, 2, 3])
    expect(within(left()).getAllByRole('listitem')).toHaveLength(20)
    expect(left().textContent).toContain('Photos 101-120')
    expect(screen.getByRole('button', { name: 'Next 50 →' }).disabled).toBe(true)
  })

  it('a tile that goes lets go of its picture, which its element would otherwise hold until collected', async () => {
    await show({ available: (page) => range((page - 1) * 50 + 1, Math.min(page * 50, 120)), total: 120 })
    const gone = within(left()).getByAltText('c1')
    expect(gone.getAttribute('src')).toContain('t1.jpg')
    fireEvent.click(screen.getByRole('button', { name: 'Next 50 →' }))
    await flush()
    expect(gone.isConnected).toBe(false)
    expect(gone.hasAttribute('src')).toBe(false)
    expect(within(left()).getByAltText('c51').getAttribute('src')).toContain('t51.jpg')
  })

  it('a tile checked over by the development build keeps its picture', async () => {
    bridge = installFakeBridge({ load_recent_photos: { photos: [photo(1)], totalCount: 1 }, load_all_selected_photos: [] })
    render(
      <StrictMode>
        <LanguageProvider initialLanguage="en">
          <PhotosPanel selectedGroupIds={['g1']} title="Family" membershipPlan="free" deviceType={1} />
        </LanguageProvider>
      </StrictMode>,
    )
    await flush()
    expect(within(left()).getByAltText('c1').getAttribute('src')).toContain('t1.jpg')
  })

  it('shows the empty texts of both panes', async () => {
    await show()
    expect(left().textContent).toContain('No photos to show.')
    expect(left().querySelector('.photo-pane__head').textContent).toContain('No photos')
    expect(left().textContent).not.toContain('Photos 0-0')
    expect(right().textContent).toContain('No photos selected yet.')
  })

  it('a dragged tile joins the selection, which is reported in order', async () => {
    const handlers = await show({ available: range(1, 3), selected: [photo(9)] })
    drag('c2')
    await flush()
    expect(handlers.onSelectedPhotosChange.mock.calls.map(([list]) => list.map((p) => p.photoId))).toEqual([
      [],
      ['p9'],
      ['p9', 'p2'],
    ])
  })

  it.each([
    [2, 20],
    [1, 50],
  ])('device type %s: the selection stops at %s', async (deviceType, limit) => {
    const handlers = await show({
      available: [photo(1000)],
      selected: range(1, limit),
      props: { deviceType },
    })
    drag('c1000')
    await flush()
    expect(handlers.onLimitExceeded).toHaveBeenCalledWith(limit)
    expect(handlers.onSelectedPhotosChange.mock.calls.at(-1)[0]).toHaveLength(limit)
  })

  it('saves per group, letting a smaller selection shrink, then clears the removed photos', async () => {
    await show({ available: [photo(5, 'g2')], selected: [photo(1, 'g1'), photo(2, 'g1'), photo(3, 'g3')] })
    drag('c5')
    await flush()
    const removes = within(right()).getAllByRole('button', { name: 'Remove from selection' })
    fireEvent.click(removes[0])
    fireEvent.click(screen.getByRole('button', { name: 'Save selection' }))
    fireEvent.click(screen.getByRole('button', { name: 'OK' }))
    await flush()
    expect(bridge.calls('save_group_selected_photos')).toEqual([
      { groupId: 'g1', photoIdsInOrder: ['p2'], allowShrink: true },
      { groupId: 'g3', photoIdsInOrder: ['p3'], allowShrink: false },
      { groupId: 'g2', photoIdsInOrder: ['p5'], allowShrink: false },
    ])
    expect(bridge.calls('clear_wallpaper_state')).toEqual([{ photoIds: ['p1'] }])
    const order = bridge.names().filter((name) => name === 'save_group_selected_photos' || name === 'clear_wallpaper_state')
    expect(order.at(-1)).toBe('clear_wallpaper_state')
  })

  it('shows a skeleton until the thumbnail is ready', async () => {
    await show({ available: [photo(1, 'g1', { localThumbnailPath: null, localThumbnailDataUrl: null })] })
    expect(left().querySelector('.photo-thumb.skeleton')).not.toBeNull()
    act(() => bridge.emit('thumbnail-ready', { photoId: 'p1', groupId: 'g1', thumbnailPath: '/cache/new.jpg' }))
    expect(left().querySelector('.photo-thumb.skeleton')).toBeNull()
    expect(within(left()).getByAltText('c1').getAttribute('src')).toContain('new.jpg')
  })

  it('a double click opens the viewer on the original, with the pane as playlist', async () => {
    await show({ available: [photo(1), photo(2, 'g1', { localOriginalPath: null })] })
    fireEvent.doubleClick(within(left()).getByAltText('c2').closest('.photo-tile__frame'))
    await flush()
    expect(bridge.calls('open_image_viewer')).toEqual([
      { path: '/cache/t2.jpg', playlist: ['/cache/o1.jpg', '/cache/t2.jpg'] },
    ])
  })

  describe('a long selection', () => {
    // A layout for the grids, as the style sheet would give it: 4 columns of
    // 100 px tiles with 8 px between rows, the top of the selection's grid at
    // `gridTop` on a viewport of jsdom's 768 px.
    let gridTop = 0
    beforeEach(() => {
      gridTop = 0
      const styleOf = window.getComputedStyle
      vi.spyOn(window, 'getComputedStyle').mockImplementation((element) =>
        element.classList?.contains('photo-grid')
          ? { gridTemplateColumns: '100px 100px 100px 100px', rowGap: '8px' }
          : styleOf(element),
      )
      const boxOf = HTMLElement.prototype.getBoundingClientRect
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
        if (this.classList.contains('photo-grid')) return { top: gridTop, height: 0 }
        if (this.classList.contains('photo-tile')) return { top: 0, height: 100 }
        return boxOf.call(this)
      })
    })
    afterEach(() => vi.restoreAllMocks())

    const scrollTo = async (top) => {
      gridTop = top
      fireEvent.scroll(window)
      await act(() => new Promise((resolve) => requestAnimationFrame(resolve)))
    }
    // By class, not by role: a role query over hundreds of nodes is slow in jsdom.
    const drawn = () => [...document.querySelectorAll('.photo-pane--selected .photo-tile')]
    const captions = () => drawn().map((item) => item.querySelector('img').getAttribute('alt'))

    it('draws the rows on screen and shows every photo, in order, as it scrolls', async () => {
      await show({ selected: range(1, 200) })
      // Rows 0 to 10: the viewport and half of it again below.
      expect(captions()).toEqual(range(1, 44).map((p) => p.caption))
      expect(drawn()[0].getAttribute('aria-setsize')).toBe('200')
      const seen = new Set(captions())
      for (let top = -1200; top >= -5400; top -= 1200) {
        await scrollTo(top)
        const now = captions()
        // One run of the list, in its order, standing where it would stand.
        const at = Number(now[0].slice(1)) - 1
        expect(now).toEqual(range(at + 1, at + now.length).map((p) => p.caption))
        expect(drawn()[0].getAttribute('aria-posinset')).toBe(String(at + 1))
        expect(Number.parseFloat(drawn()[0].parentElement.style.paddingTop)).toBe((at / 4) * 108)
        now.forEach((caption) => seen.add(caption))
      }
      expect(seen.size).toBe(200)
      expect(captions().at(-1)).toBe('c200')
    })

    it('keeps the focused tile and the checks through a scroll away and back', async () => {
      await show({ selected: range(1, 200) })
      const box = within(right()).getByRole('checkbox', { name: /c3$/ })
      box.focus()
      fireEvent.click(box)
      await scrollTo(-4000)
      expect(captions()).toContain('c3')
      expect(captions()).toContain('c160')
      expect(document.activeElement).toBe(box)
      box.blur()
      await scrollTo(-4001)
      expect(captions()).not.toContain('c3')
      await scrollTo(0)
      expect(within(right()).getByRole('checkbox', { name: /c3$/ }).checked).toBe(true)
      expect(within(right()).getByRole('checkbox', { name: /c4$/ }).checked).toBe(false)
    })
  })
})

