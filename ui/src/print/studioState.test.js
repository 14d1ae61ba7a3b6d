// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { startingConfig } from './printCatalog.js'
import { startingStudio, studioReducer, tabAfter } from './studioState.js'

const run = (state, ...actions) => actions.reduce(studioReducer, state)

describe('the studio state', () => {
  it('starts from the photo it was opened with, the default request and the frames tab', () => {
    expect(startingStudio('p2')).toEqual({
      selectedId: 'p2',
      config: startingConfig(),
      tab: 'frames',
      exporting: false,
      finalOpen: false,
      printFailure: null,
    })
  })

  it('keeps every setting when the photo changes, and each change only what it names', () => {
    const edited = run(
      startingStudio('p1'),
      { type: 'configChanged', changes: { frameId: 'polaroid', caption: 'Jeju' } },
      { type: 'configChanged', changes: { landscape: true } },
      { type: 'photoSelected', photoId: 'p2' },
    )
    expect(edited.selectedId).toBe('p2')
    expect(edited.config).toEqual({ ...startingConfig(), frameId: 'polaroid', caption: 'Jeju', landscape: true })
  })

  // [case, actions, the fields they leave]
  const table = [
    ['an export runs', [{ type: 'exportStarted' }], { exporting: true }],
    ['an export ends, however', [{ type: 'exportStarted' }, { type: 'exportEnded' }], { exporting: false }],
    ['the final preview opens', [{ type: 'finalOpened' }], { finalOpen: true }],
    ['the final preview closes', [{ type: 'finalOpened' }, { type: 'finalClosed' }], { finalOpen: false }],
    ['a print failure is told', [{ type: 'printFailed', text: 'Print failed: x' }], { printFailure: 'Print failed: x' }],
    ['a failure told is closed', [{ type: 'printFailed', text: 'x' }, { type: 'failureClosed' }], { printFailure: null }],
    ['a tab is chosen', [{ type: 'tabChosen', tab: 'paper' }], { tab: 'paper' }],
  ]
  it.each(table)('%s', (_, actions, fields) => {
    expect(run(startingStudio('p1'), ...actions)).toEqual({ ...startingStudio('p1'), ...fields })
  })

  it.each([
    ['frames', 'ArrowRight', 'border'],
    ['paper', 'ArrowRight', 'frames'],
    ['frames', 'ArrowLeft', 'paper'],
    ['border', 'ArrowLeft', 'frames'],
    ['border', 'ArrowDown', null],
    ['border', 'Enter', null],
  ])('from %s, %s moves to %s', (tab, key, next) => {
    expect(tabAfter(tab, key)).toBe(next)
  })
})
