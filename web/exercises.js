// The exercises of one program: predicting each line before its stop is
// shown (exercise-predict.js) and filling in a stop's picture
// (exercise-fill.js), made once the program's stepper is, when a mode is
// first turned on or a link names one (exercise-switch.js).

import { Predict } from './exercise-predict.js';
import { Fill } from './exercise-fill.js';

export class Exercises {
  constructor({ controls, stepper, section }) {
    this.predict = new Predict({ controls, stepper, section });
    this.fill = new Fill({ controls, stepper, section });
    this.fill.predicting = () => this.predict.on;
  }
}
