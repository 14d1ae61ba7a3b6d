// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { VIEWER_LABELS } from './viewerLabels.js'
import {
  draggedPan,
  exportFailedMessage,
  savedMessage,
  shownPicture,
  sizeOnScreen,
  startingViewer,
  viewerKeyAction,
  viewerReducer,
} from './viewerState.js'

const run = (state, ...actions) => actions.reduce(viewerReducer, state)
const at = (index, playlist = ['/p/a.jpg', '/p/b.jpg', '/p/c.jpg']) =>
  run(startingViewer(), { type: 'loaded', playlist, index })
const view = (state) => ({ index: state.index, zoom: state.zoom, pan: state.pan, rotation: state.rotation })
const labels = VIEWER_LABELS.en

describe('stepping and the view', () => {
  const moved = [
    { type: 'zoomed', factor: 2 },
    { type: 'rotated', degrees: 90 },
    { type: 'panned', pan: { x: 5, y: -3 } },
  ]
  // [case, start, actions, view after]
  const table = [
    ['a load starts at its index, unturned', at(0), [...moved, { type: 'loaded', playlist: ['/q/1.jpg', '/q/2.jpg'], index: 1 }], { index: 1, zoom: 1, pan: { x: 0, y: 0 }, rotation: 0 }],
    ['a step back from the first wraps to the last', at(0), [...moved, { type: 'stepped', by: -1 }], { index: 2, zoom: 1, pan: { x: 0, y: 0 }, rotation: 0 }],
    ['a step on from the last wraps to the first', at(2), [{ type: 'stepped', by: 1 }], { index: 0, zoom: 1, pan: { x: 0, y: 0 }, rotation: 0 }],
    ['one picture does not step and keeps its view', at(0, ['/p/a.jpg']), [...moved, { type: 'stepped', by: 1 }], { index: 0, zoom: 2, pan: { x: 5, y: -3 }, rotation: 90 }],
    ['resetting the view keeps the turn', at(0), [...moved, { type: 'viewReset' }], { index: 0, zoom: 1, pan: { x: 0, y: 0 }, rotation: 90 }],
    ['the zoom stops at 8', at(0), Array(12).fill({ type: 'zoomed', factor: 1.2 }), { index: 0, zoom: 8, pan: { x: 0, y: 0 }, rotation: 0 }],
    ['the zoom stops at 0.1', at(0), Array(60).fill({ type: 'zoomed', factor: 1 / 1.1 }), { index: 0, zoom: 0.1, pan: { x: 0, y: 0 }, rotation: 0 }],
    ['turns go round in quarters', at(0), Array(5).fill({ type: 'rotated', degrees: 270 }), { index: 0, zoom: 1, pan: { x: 0, y: 0 }, rotation: 270 }],
  ]
  it.each(table)('%s', (_, start, actions, after) => {
    expect(view(run(start, ...actions))).toEqual(after)
  })

  it('a drag pans by the pixels the pointer moved from where the pan was', () => {
    expect(draggedPan({ x: 100, y: 100, panX: 30, panY: -20 }, 95, 105)).toEqual({ x: 25, y: -15 })
  })

  it.each([
    ['ArrowLeft', { type: 'stepped', by: -1 }],
    ['ArrowRight', { type: 'stepped', by: 1 }],
    ['+', { type: 'zoomed', factor: 1.2 }],
    ['=', { type: 'zoomed', factor: 1.2 }],
    ['-', { type: 'zoomed', factor: 1 / 1.2 }],
    ['0', { type: 'viewReset' }],
    ['r', { type: 'rotated', degrees: 90 }],
    ['R', { type: 'rotated', degrees: 90 }],
    ['Escape', null],
    ['x', null],
    ['toString', null],
  ])('the key %s does %j', (key, action) => {
    expect(viewerKeyAction(key)).toEqual(action)
  })
})

describe('the picture drawn', () => {
  const found = (path, url) => ({ type: 'displayFound', path, url })
  const loaded = (url, width = 400, height = 300) => ({ type: 'pictureLoaded', url, width, height })

  it('shows nothing until the current path has its address, and loads until drawn', () => {
    const asked = run(at(0), { type: 'pictureChanged', path: '/p/a.jpg' })
    expect(shownPicture(asked)).toBeNull()
    const answered = run(asked, found('/p/a.jpg', 'u:a'))
    expect(shownPicture(answered)).toEqual({ path: '/p/a.jpg', url: 'u:a', drawn: false })
    expect(shownPicture(run(answered, loaded('u:a')))).toEqual({ path: '/p/a.jpg', url: 'u:a', drawn: true })
    // The picture before is not shown for the next path.
    expect(shownPicture(run(answered, loaded('u:a'), { type: 'stepped', by: 1 }))).toBeNull()
  })

  it('keeps a picture drawn for the same path and address as it is', () => {
    const drawn = run(at(0), found('/p/a.jpg', 'u:a'), loaded('u:a'))
    expect(run(drawn, found('/p/a.jpg', 'u:a'))).toBe(drawn)
    expect(shownPicture(run(drawn, found('/p/a.jpg', 'u:other'))).drawn).toBe(false)
  })

  it.each([
    ['a picture that cannot be drawn ends the wait', [found('/p/a.jpg', 'u:a'), { type: 'pictureFailed', url: 'u:a' }], true, { width: 0, height: 0 }],
    ['a late picture of another address draws nothing', [found('/p/a.jpg', 'u:a'), { type: 'pictureFailed', url: 'u:old' }], false, { width: 0, height: 0 }],
    ['a loaded picture gives its size', [found('/p/a.jpg', 'u:a'), loaded('u:a', 640, 480)], true, { width: 640, height: 480 }],
    ['another path forgets the size', [found('/p/a.jpg', 'u:a'), loaded('u:a'), { type: 'pictureChanged', path: '/p/b.jpg' }], true, { width: 0, height: 0 }],
  ])('%s', (_, actions, drawn, natural) => {
    const state = run(at(0), ...actions)
    expect(state.display.drawn).toBe(drawn)
    expect(state.natural).toEqual(natural)
  })

  it('no current path drops the picture', () => {
    expect(run(at(0), found('/p/a.jpg', 'u:a'), { type: 'pictureChanged', path: null }).display).toBeNull()
  })

  it.each([
    [0, { width: 400, height: 300 }],
    [90, { width: 300, height: 400 }],
    [180, { width: 400, height: 300 }],
    [270, { width: 300, height: 400 }],
  ])('turned %s degrees, the size on screen is %j', (degrees, size) => {
    const state = run(at(0), loaded('u:a', 400, 300), { type: 'rotated', degrees })
    expect(sizeOnScreen(state)).toEqual(size)
  })
})

describe('exports and dialogs', () => {
  it('is busy while an export runs and shows what it ended with', () => {
    const saved = savedMessage(labels, '/out/x')
    expect(saved).toEqual({ type: 'success', title: 'Saved', text: 'Saved to:\n/out/x' })
    const started = run(startingViewer(), { type: 'exportStarted' })
    expect(started.busy).toBe(true)
    const ended = run(started, { type: 'exportEnded', message: saved })
    expect([ended.busy, ended.message]).toEqual([false, saved])
    // A cancelled export leaves the message as it was.
    expect(run(ended, { type: 'exportStarted' }, { type: 'exportEnded', message: null }).message).toBe(saved)
  })

  it.each([
    ['VIEWER_EXPORT_CANCELLED', null],
    ['VIEWER_FILE_NOT_FOUND', { type: 'error', title: 'Error', text: 'File not found.' }],
    ['VIEWER_EXPORT_FAILED', { type: 'error', title: 'Error', text: 'Failed to save.' }],
  ])('a failure %s tells %j', (code, message) => {
    expect(exportFailedMessage(labels, code)).toEqual(message)
  })

  it('Escape closes whichever dialog is open', () => {
    const open = run(startingViewer(), { type: 'resizeOpened' }, { type: 'exportEnded', message: savedMessage(labels, '/x') })
    expect([open.resizeOpen, open.message === null]).toEqual([true, false])
    const dismissed = run(open, { type: 'dismissed' })
    expect([dismissed.resizeOpen, dismissed.message]).toEqual([false, null])
    expect(run(open, { type: 'resizeClosed' }).message).not.toBeNull()
    expect(run(open, { type: 'messageClosed' }).resizeOpen).toBe(true)
  })
})
